#pragma once
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "host/src/pending_uploads.h"
#include "service/library_service.h"

class QUrl;

namespace tomewright::host {

// Reads the page's request envelope into a service request; on a malformed envelope returns
// false and sets `error` to what was wrong. Form files name uploads sent ahead, taken from
// `uploads`.
bool parseEnvelope(const std::string& envelopeJson, Request& request, std::string& error,
                   PendingUploads* uploads = nullptr);
// The answer as the page reads it: {"status": int, "body": JSON}.
std::string answerJson(const Answer& answer);

// The local service of this program, built on the first request and rebuilt after a reset.
class LocalService {
public:
    explicit LocalService(ServiceOptions options) : options_(std::move(options)) {}

    // Answers one request; safe from several threads. A service that cannot open its store
    // answers 500 with the store's message, and the next request tries again.
    Answer respond(const Request& request);
    // Follows a signed e-book file link (see LibraryService::serveEbookFile). The answer keeps the
    // service it reads from alive for as long as the answer is read.
    FileAnswer serveEbookFile(const std::string& path, const Query& query);
    // Waits for the requests in flight, drops the service and removes the store, so that the
    // next request seeds afresh from the demo database. Raises when the store cannot be removed.
    void reset();
    bool isOpen();

private:
    std::shared_ptr<LibraryService> backend(std::string& error);

    ServiceOptions options_;
    std::shared_mutex inFlight_;  // shared by requests, exclusive for a reset
    std::mutex openMutex_;        // two first requests share one opening
    std::shared_ptr<LibraryService> backend_;
};

// The object the page reaches as "tomewright" through the web channel.
class HostBridge : public QObject {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl&)>;

    HostBridge(ServiceOptions options, LinkOpener opener, QObject* parent = nullptr);
    ~HostBridge() override;

    LocalService& service() { return service_; }

    // The window's side of an upload: whether `id` waits for its bytes, and the file they arrived
    // in (read and removed on a worker; `uploadArrived` tells the page).
    bool awaitsUpload(const std::string& id) { return uploads_.awaits(id); }
    void receiveUpload(const std::string& id, const QString& path, bool completed);

public slots:
    // Queues the request on a worker thread; the answer arrives through `answered`.
    void request(int id, const QString& envelopeJson);
    // A file for a later request: the answer (shaped as `answered` gives it) holds the id the
    // page downloads its blob under, or refuses a file over the upload limit with 413.
    QString openUpload(double expectedBytes);
    void dropUpload(const QString& id);
    // Drops the local store and service; true when done, false when the store could not be removed.
    bool resetDemo();
    // Opens an http(s), mailto or tel address with the system's default handler; anything else
    // is refused and false is returned.
    bool openLink(const QString& url);

signals:
    void answered(int id, const QString& answerJson);
    // The bytes of upload `id` arrived whole (`ok`), or did not and the upload is gone.
    void uploadArrived(const QString& id, bool ok);

private:
    LocalService service_;
    LinkOpener opener_;
    PendingUploads uploads_;
    QThreadPool workers_;
};

}  // namespace tomewright::host
