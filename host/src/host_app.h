#pragma once
#include <QString>

#include <filesystem>

namespace tomewright::host {

inline constexpr const char* kStartError = "error while running Tomewright";

// Everything that must happen before the QApplication exists: the app: scheme, the sandbox
// switch when running as root, shared GL contexts, and the handler that turns a fatal Qt error
// into the start-up message.
void prepareProcess();

// The per-user data folder (the store and the page's storage), or `--data DIR` when given.
// Created when missing; empty when it cannot be made.
std::filesystem::path dataDirectory(int argc, char** argv);

// Why the page's helper process cannot be found, or empty when it can.
QString missingWebEngine();

// Reports that the window cannot start ("error while running Tomewright", with the detail on
// the error stream and in a dialog when there is a screen), and returns the exit code.
int reportStartError(const QString& detail);

}  // namespace tomewright::host
