#include "host/src/bridge.h"

#include <QByteArray>
#include <QDebug>
#include <QUrl>

#include "host/src/link_policy.h"
#include "service/core/json_parse.h"
#include "service/store/library_store.h"

namespace tomewright::host {

namespace {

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

std::string stringField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool parseEnvelope(const std::string& envelopeJson, Request& request, std::string& error) {
    // Bounded like the server's bodies: the page's request body sits one level inside the envelope.
    ParsedJson read = parseJson(envelopeJson);
    if (read.outcome == ParsedJson::Outcome::TooDeep) {
        error = "the envelope is nested too deeply";
        return false;
    }
    const Json envelope = std::move(read.value);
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
        if (!file.is_object() || !file.contains("base64") || !file["base64"].is_string()) {
            error = "every form file needs its contents as base64";
            return false;
        }
        // Decoded straight from the parsed text: an upload's Base64 (up to 140 MB) is not copied first.
        const std::string& base64 = file["base64"].get_ref<const std::string&>();
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromRawData(base64.data(), static_cast<qsizetype>(base64.size())),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            error = "a form file is not valid base64";
            return false;
        }
        parsed.files.push_back(UploadedFile{stringField(file, "field"), stringField(file, "fileName"),
                                            stringField(file, "contentType"), decoded.decoded.toStdString()});
    }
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
    if (answer.read)
        answer.read = [service, read = std::move(answer.read)](int64_t at, char* out, size_t n) {
            return read(at, out, n);
        };
    return answer;
}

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
    workers_.setMaxThreadCount(4);
    workers_.setObjectName(QStringLiteral("tomewright-service"));
}

HostBridge::~HostBridge() { workers_.waitForDone(); }

void HostBridge::request(int id, const QString& envelopeJson) {
    workers_.start([this, id, envelope = envelopeJson.toStdString()] {
        Answer answer;
        try {
            Request request;
            std::string error;
            if (parseEnvelope(envelope, request, error)) {
                answer = service_.respond(request);
            } else {
                qWarning().noquote() << "Local API error:" << QString::fromStdString(error);
                answer = failure(400, kUnreadable);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "Local API error:" << e.what();
            answer = failure(500, *e.what() ? e.what() : "Something went wrong on this device.");
        }
        const QString json = QString::fromStdString(answerJson(answer));
        // Signals to the page leave from the bridge's own thread.
        QMetaObject::invokeMethod(
            this, [this, id, json] { emit answered(id, json); }, Qt::QueuedConnection);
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
    if (!parsed.isValid() || !isOpenableLink(parsed.toString(QUrl::FullyEncoded).toStdString())) return false;
    if (opener_) opener_(parsed);
    return true;
}

}  // namespace tomewright::host
