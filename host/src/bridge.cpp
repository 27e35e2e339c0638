/*
 * Carries the page's requests through the desktop host to the service in the same process.
 * parseEnvelope turns the page's JSON envelope into a Request, taking any form files out of the
 * pending uploads. LocalService opens the service on first use and lets requests share it, while
 * reset waits for them to finish. HostBridge runs requests and upload reads on a pool of four
 * workers and sends the results back as queued signals from its own thread, as JSON text holding
 * status and body.
 */
#include "host/src/bridge.h"

#include <QDebug>
#include <QFile>
#include <QUrl>

#include <cmath>

#include "host/src/link_policy.h"
#include "service/core/json_parse.h"
#include "service/store/library_store.h"

namespace tomewright::host {

namespace {

// The page only ever sees this generic text for a bad envelope; the detail goes to the warning
// log.
constexpr const char* kUnreadable = "The request could not be read.";

Answer failure(int status, const std::string& message) {
    Answer answer;
    answer.status = status;
    answer.body = Json{{"message", message}};
    return answer;
}

// Query values and form fields arrive as text; numbers and flags are taken in their text form.
bool textOf(const Json& value, std::string& out) {
    if (value.is_string()) {
        out = value.get<std::string>();
        return true;
    }
    if (value.is_number() || value.is_boolean()) {
        out = value.dump();
        return true;
    }
    return false;
}

// A null list means none given and leaves out untouched; any malformed pair fails the whole list,
// though pairs read before it stay in out. Example: [["page",2]] gives ("page","2").
bool readPairs(const Json& list, std::vector<std::pair<std::string, std::string>>& out) {
    if (list.is_null()) return true;
    if (!list.is_array()) return false;
    for (const Json& pair : list) {
        if (!pair.is_array() || pair.size() != 2) return false;
        std::string name, value;
        if (!pair[0].is_string() || !textOf(pair[1], value)) return false;
        name = pair[0].get<std::string>();
        out.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

// A missing key or a non-text value gives an empty string, which the checks below treat as absent.
std::string stringField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool parseEnvelope(const std::string& envelopeJson, Request& request, std::string& error, PendingUploads* uploads) {
    // Bounded like the server's bodies: the page's request body sits one level inside the envelope.
    ParsedJson read = parseJson(envelopeJson);
    // Too deep nesting gets its own message; every other parse failure falls to the object check
    // below.
    if (read.outcome == ParsedJson::Outcome::TooDeep) {
        error = "the envelope is nested too deeply";
        return false;
    }
    const Json envelope = std::move(read.value);
    // On any failure the request may already be partly filled; callers use it only when true is
    // returned.
    if (!read.ok() || !envelope.is_object()) {
        error = "the envelope is not a JSON object";
        return false;
    }
    request.method = stringField(envelope, "method");
    request.path = stringField(envelope, "path");
    if (request.method.empty() || request.path.empty() || request.path.front() != '/') {
        error = "method and path (starting with /) are required";
        return false;
    }
    if (!readPairs(envelope.value("query", Json()), request.query)) {
        error = "query must be a list of [name, value] pairs";
        return false;
    }
    // A null body leaves request.body as it was; anything but an object or null is refused.
    const Json body = envelope.value("body", Json());
    if (body.is_object()) {
        request.body = body;
    } else if (!body.is_null()) {
        error = "body must be a JSON object or null";
        return false;
    }
    const Json auth = envelope.value("authorization", Json());
    if (auth.is_string()) {
        request.authorization = auth.get<std::string>();
    } else if (!auth.is_null()) {
        error = "authorization must be text or null";
        return false;
    }

    const Json form = envelope.value("form", Json());
    // Without a form the request is complete and request.form stays unset.
    if (form.is_null()) return true;
    if (!form.is_object()) {
        error = "form must be an object or null";
        return false;
    }
    MultipartForm parsed;
    if (!readPairs(form.value("fields", Json()), parsed.fields)) {
        error = "form fields must be a list of [name, value] pairs";
        return false;
    }
    const Json files = form.value("files", Json());
    if (!files.is_null() && !files.is_array()) {
        error = "form files must be a list";
        return false;
    }
    for (const Json& file : files.is_array() ? files : Json::array()) {
        if (!file.is_object() || !file.contains("upload") || !file["upload"].is_string()) {
            error = "every form file needs the id of its upload";
            return false;
        }
        // Without a pending-upload table no file can be resolved, so any listed file fails the
        // envelope.
        std::optional<std::string> bytes = uploads ? uploads->take(file["upload"].get<std::string>()) : std::nullopt;
        if (!bytes) {
            error = "a form file's upload is unknown, incomplete or spoiled";
            return false;
        }
        parsed.files.push_back(UploadedFile{stringField(file, "field"), stringField(file, "fileName"),
                                            stringField(file, "contentType"), std::move(*bytes)});
    }
    // The form is attached only after every file has been resolved.
    request.form = std::move(parsed);
    return true;
}

std::string answerJson(const Answer& answer) {
    Json out = Json::object();
    out["status"] = answer.status;
    out["body"] = answer.body;
    // Text from the store is not guaranteed to be valid UTF-8; replace rather than fail.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Opens the service on first use under openMutex_; if opening throws, the message goes to error,
// nullptr is returned and backend_ stays empty, so the next call tries again.
std::shared_ptr<LibraryService> LocalService::backend(std::string& error) {
    try {
        std::lock_guard open(openMutex_);
        if (!backend_) backend_ = LibraryService::open(options_);
        return backend_;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

Answer LocalService::respond(const Request& request) {
    // The shared lock lets many requests run together while reset, which takes it exclusively,
    // waits for them; the shared_ptr copy keeps this service alive for the call.
    std::shared_lock inFlight(inFlight_);
    std::string error;
    std::shared_ptr<LibraryService> service = backend(error);
    if (!service) return failure(500, error);
    return service->respond(request);
}

FileAnswer LocalService::serveEbookFile(const std::string& path, const Query& query) {
    std::shared_lock inFlight(inFlight_);
    std::string error;
    std::shared_ptr<LibraryService> service = backend(error);
    if (!service) {
        FileAnswer failed;
        failed.status = 500;
        failed.body = Json{{"message", error}};
        return failed;
    }
    // The engine asks for ranges itself, by seeking; the service answers the whole file.
    FileAnswer answer = service->serveEbookFile(path, query, "");
    // The reader is wrapped to hold the service's shared_ptr, so later reads by the engine still
    // find the service after reset has dropped backend_.
    if (answer.read)
        answer.read = [service, read = std::move(answer.read)](int64_t at, char* out, size_t n) {
            return read(at, out, n);
        };
    return answer;
}

// Takes inFlight_ before openMutex_, the same order as respond and backend, so the two cannot
// deadlock; the store is wiped after the service is dropped, and the next request opens a fresh
// one.
void LocalService::reset() {
    std::unique_lock inFlight(inFlight_);
    std::lock_guard open(openMutex_);
    backend_.reset();
    store::reset(options_.dataDir);
}

bool LocalService::isOpen() {
    std::lock_guard open(openMutex_);
    return backend_ != nullptr;
}

HostBridge::HostBridge(ServiceOptions options, LinkOpener opener, QObject* parent)
    : QObject(parent), service_(std::move(options)), opener_(std::move(opener)) {
    // Four worker threads serve requests and upload reads.
    workers_.setMaxThreadCount(4);
    workers_.setObjectName(QStringLiteral("tomewright-service"));
}

// Waits for queued and running work so no worker touches this object after destruction.
HostBridge::~HostBridge() { workers_.waitForDone(); }

void HostBridge::request(int id, const QString& envelopeJson) {
    // The envelope is copied into the lambda, so it does not depend on the caller's QString.
    workers_.start([this, id, envelope = envelopeJson.toStdString()] {
        Answer answer;
        try {
            Request request;
            std::string error;
            if (parseEnvelope(envelope, request, error, &uploads_)) {
                answer = service_.respond(request);
            } else {
                qWarning().noquote() << "Local API error:" << QString::fromStdString(error);
                answer = failure(400, kUnreadable);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "Local API error:" << e.what();
            // An exception with an empty message gets the fallback text.
            answer = failure(500, *e.what() ? e.what() : "Something went wrong on this device.");
        }
        const QString json = QString::fromStdString(answerJson(answer));
        // Signals to the page leave from the bridge's own thread.
        QMetaObject::invokeMethod(
            this, [this, id, json] { emit answered(id, json); }, Qt::QueuedConnection);
    });
}

QString HostBridge::openUpload(double expectedBytes) {
    // The page's number arrives as a double; anything but a whole count of bytes is refused.
    Answer answer;
    // NaN, infinities, negatives and fractions such as 1024.5 are refused; sizes above kMaxBytes
    // get 413 before the cast, so the cast never sees an out-of-range value.
    if (!std::isfinite(expectedBytes) || expectedBytes < 0 || std::floor(expectedBytes) != expectedBytes) {
        answer = failure(400, kUnreadable);
    } else if (const auto id = expectedBytes > PendingUploads::kMaxBytes
                                   ? std::nullopt
                                   : uploads_.open(static_cast<int64_t>(expectedBytes))) {
        answer.status = 200;
        answer.body = Json{{"id", *id}};
    } else {
        answer = failure(413, PendingUploads::kTooLarge);
    }
    return QString::fromStdString(answerJson(answer));
}

void HostBridge::dropUpload(const QString& id) { uploads_.drop(id.toStdString()); }

// Reads a finished download into its pending upload on a worker, then deletes the file; any
// failure drops the upload and reports false.
void HostBridge::receiveUpload(const std::string& id, const QString& path, bool completed) {
    workers_.start([this, id, path, completed] {
        bool ok = false;
        if (completed) {
            QFile file(path);
            // A download larger than any upload may be is not read at all.
            if (file.open(QIODevice::ReadOnly) && file.size() <= PendingUploads::kMaxBytes) {
                std::string bytes(static_cast<size_t>(file.size()), '\0');
                // A short read counts as a failure, as does a refused fill.
                ok = file.read(bytes.data(), file.size()) == file.size() && uploads_.fill(id, std::move(bytes));
            }
        }
        // The copy on disk is not needed once read, nor after a failed download.
        QFile::remove(path);
        if (!ok) {
            uploads_.drop(id);
            qWarning().noquote() << "Local API error: upload" << QString::fromStdString(id) << "did not arrive whole";
        }
        QMetaObject::invokeMethod(
            this, [this, id = QString::fromStdString(id), ok] { emit uploadArrived(id, ok); }, Qt::QueuedConnection);
    });
}

bool HostBridge::resetDemo() {
    try {
        service_.reset();
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "Local API error:" << e.what();
        return false;
    }
}

bool HostBridge::openLink(const QString& url) {
    const std::string address = url.toStdString();
    if (!isOpenableLink(address)) return false;
    // The address handed on is the parsed one; it must pass the same check.
    const QUrl parsed(url);
    // Returns true even when no opener is set, once both checks pass.
    if (!parsed.isValid() || !isOpenableLink(parsed.toString(QUrl::FullyEncoded).toStdString())) return false;
    if (opener_) opener_(parsed);
    return true;
}

}  // namespace tomewright::host
