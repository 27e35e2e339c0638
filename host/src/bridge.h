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

#include "service/library_service.h"

class QUrl;

namespace tomewright::host {

// Reads the page's request envelope into a service request; on a malformed envelope returns
// false and sets `error` to what was wrong.
bool parseEnvelope(const std::string& envelopeJson, Request& request, std::string& error);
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

public slots:
    // Queues the request on a worker thread; the answer arrives through `answered`.
    void request(int id, const QString& envelopeJson);
    // Drops the local store and service; true when done, false when the store could not be removed.
    bool resetDemo();
    // Opens an http(s), mailto or tel address with the system's default handler; anything else
    // is refused and false is returned.
    bool openLink(const QString& url);

signals:
    void answered(int id, const QString& answerJson);

private:
    LocalService service_;
    LinkOpener opener_;
    QThreadPool workers_;
};

}  // namespace tomewright::host
