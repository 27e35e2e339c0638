#pragma once
#include <QIODevice>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/ebooks/ebook_files.h"
#include "ui_files/ui_files.h"

namespace tomewright::host {

// Where the window's files come from: the embedded interface in the program, a test table in tests.
using FileSource = std::function<std::optional<ui::ServedFile>(std::string_view path)>;
// Answers a signed e-book file link (path below the host, decoded query) from the local service.
using EbookFileSource = std::function<FileAnswer(const std::string& path, const Query& query)>;

// The bytes of a stored e-book file as a random-access device: each read copies only the piece
// asked for out of the store, so a large PDF is never held whole. The web engine seeks it to
// answer the reader's range requests itself (206 with Content-Range).
class EbookFileDevice : public QIODevice {
public:
    explicit EbookFileDevice(FileAnswer answer, QObject* parent = nullptr);
    bool isSequential() const override { return false; }
    qint64 size() const override { return answer_.length; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    FileAnswer answer_;
};

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "local";

// Registers the app: scheme (secure, CORS-enabled, with a host part); must run before the
// QApplication is made.
void registerAppScheme();

// Answers app://local/... from the interface files with the single-page fallback order, and
// app://local/files/ebooks/<id>?... (signed e-book file links) from the local service.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit AppSchemeHandler(FileSource files, QObject* parent = nullptr)
        : QWebEngineUrlSchemeHandler(parent), files_(std::move(files)) {}
    void setEbookFiles(EbookFileSource ebookFiles) { ebookFiles_ = std::move(ebookFiles); }
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    FileSource files_;
    EbookFileSource ebookFiles_;
};

}  // namespace tomewright::host
