#pragma once
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <optional>
#include <string_view>

#include "ui_files/ui_files.h"

namespace tomewright::host {

// Where the window's files come from: the embedded interface in the program, a test table in tests.
using FileSource = std::function<std::optional<ui::ServedFile>(std::string_view path)>;

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "local";

// Registers the app: scheme (secure, CORS-enabled, with a host part); must run before the
// QApplication is made.
void registerAppScheme();

// Answers app://local/... from the interface files with the single-page fallback order.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit AppSchemeHandler(FileSource files, QObject* parent = nullptr)
        : QWebEngineUrlSchemeHandler(parent), files_(std::move(files)) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    FileSource files_;
};

}  // namespace tomewright::host
