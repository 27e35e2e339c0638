#include "host/src/app_scheme.h"

#include <QBuffer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tomewright::host {

void registerAppScheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    // Host syntax gives every URL a host part, which requestStarted compares with kAppHost.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Opened read-only at once so the job can read it as soon as it is handed over; writeData refuses
// every write.
EbookFileDevice::EbookFileDevice(FileAnswer answer, QObject* parent) : QIODevice(parent), answer_(std::move(answer)) {
    QIODevice::open(QIODevice::ReadOnly);
}

qint64 EbookFileDevice::readData(char* data, qint64 maxSize) {
    const qint64 at = pos();
    // A position at or past the length reports the end (0): with length 1000 and pos 1000 nothing
    // is read, while a missing reader is an error (-1); maxSize is converted to size_t only after
    // the check for values of zero or less.
    if (at >= answer_.length || maxSize <= 0) return 0;
    if (!answer_.read) return -1;
    const size_t copied = answer_.read(at, data, static_cast<size_t>(maxSize));
    // Nothing before the end means the file went away (deleted meanwhile): an error, not an end.
    return copied == 0 ? -1 : static_cast<qint64>(copied);
}

namespace {

constexpr const char* kEbookFiles = "/files/ebooks/";

// The link's answer as the engine's job: the bytes on success, else a failure of the same kind.
void answerEbookFile(QWebEngineUrlRequestJob* job, const QUrl& url, const EbookFileSource& source) {
    Query query;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        query.emplace_back(name.toStdString(), value.toStdString());
    // The query is decoded but the path stays fully encoded, matching the encoded prefix test in
    // requestStarted.
    FileAnswer answer = source(url.path(QUrl::FullyEncoded).toStdString(), query);
    if (answer.status == 200 || answer.status == 206) {
        // Both a whole answer (200) and a partial one (206) are served as PDF bytes; the device is
        // parented to the job, so it lives only as long as the job.
        job->reply("application/pdf", new EbookFileDevice(std::move(answer), job));
        return;
    }
    // 403 maps to a denial, 404 to not found, and every other status to a plain failure.
    job->fail(answer.status == 403   ? QWebEngineUrlRequestJob::RequestDenied
              : answer.status == 404 ? QWebEngineUrlRequestJob::UrlNotFound
                                     : QWebEngineUrlRequestJob::RequestFailed);
}

}  // namespace

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QByteArray method = job->requestMethod();
    if (url.host() != QLatin1String(kAppHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (method != "GET" && method != "HEAD") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // E-book links are taken only when a source has been set; otherwise they fall through to the
    // interface files.
    if (ebookFiles_ && url.path(QUrl::FullyEncoded).startsWith(QLatin1String(kEbookFiles))) {
        answerEbookFile(job, url, ebookFiles_);
        return;
    }
    const std::string path = url.path(QUrl::FullyDecoded).toStdString();
    // With no file source every path is not found.
    auto file = files_ ? files_(path) : std::nullopt;
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The bytes are copied into a buffer parented to the job, so it is freed with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(file->bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(file->contentType), buffer);
}

}  // namespace tomewright::host
