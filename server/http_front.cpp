#include "server/http_front.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

#include "server/report_files/report_file.h"
#include "service/library_service.h"
#include "service/router/percent_decode.h"
#include "ui_files/ui_files.h"

namespace tomewright {
namespace {

const char* const kJson = "application/json; charset=utf-8";

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), kJson);
}

void sendMessage(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, Json{{"message", message}});
}

// Query parameters in the order sent ("+" is a space in forms); httplib's own map loses the order.
Query parseQuery(std::string_view raw) {
    Query query;
    while (!raw.empty()) {
        size_t amp = raw.find('&');
        std::string_view pair = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        auto decode = [](std::string_view s) {
            std::string plus(s);
            for (char& c : plus)
                if (c == '+') c = ' ';
            return percentDecode(plus);
        };
        query.emplace_back(decode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1)));
    }
    return query;
}

std::string mediaType(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"}, {".ico", "image/x-icon"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".wasm", "application/wasm"}, {".pdf", "application/pdf"},
        {".sqlite", "application/vnd.sqlite3"}, {".txt", "text/plain; charset=utf-8"}};
    for (const auto& [ext, type] : types)
        if (path.size() >= std::strlen(ext) && path.compare(path.size() - std::strlen(ext), std::string::npos, ext) == 0)
            return type;
    return "application/octet-stream";
}

// Files from a UI folder on disk, with the same fallbacks as the built-in copy. Only plain names
// below the folder are served: no "..", no hidden files.
std::optional<ui::ServedFile> serveFromFolder(const std::filesystem::path& root, const std::string& requestPath) {
    std::string path = requestPath.empty() || requestPath == "/" ? "/index.html" : requestPath;
    for (size_t pos = 0; (pos = path.find('/', pos)) != std::string::npos; ++pos)
        if (path.compare(pos, 2, "/.") == 0) return std::nullopt;
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
        std::filesystem::path file = root / candidate.substr(1);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return ui::ServedFile{candidate, mediaType(candidate), bytes.str()};
    }
    return std::nullopt;
}

void allowOtherOrigins(httplib::Response& res) {
    // The desktop window (app://local) and other desks may point their UI at this server. Tokens
    // travel in the Authorization header, never in cookies, so any origin may call.
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
}

// Report files are made by this server, not by the service (server/report_files).
void sendReportFile(LibraryService& backend, const Request& request, httplib::Response& res) {
    try {
        ReportFile file = makeReportFile(backend, request);
        res.status = file.status;
        res.set_header("Content-Disposition", file.contentDisposition());
        res.set_header("Access-Control-Expose-Headers", "Content-Disposition");
        res.set_content(std::move(file.bytes), file.contentType);
    } catch (const ApiError& e) {
        sendJson(res, e.status(), e.body());
    }
}

void answerApi(LibraryService& backend, const httplib::Request& req, httplib::Response& res) {
    allowOtherOrigins(res);
    Request request;
    request.method = req.method;
    // The service wants the path still percent-encoded, so take it from the raw request target.
    std::string_view target = req.target;
    size_t q = target.find('?');
    std::string_view rawPath = target.substr(0, q);
    request.path = std::string(rawPath.substr(4));  // after "/api"
    if (request.path.empty()) request.path = "/";
    try {
        if (q != std::string_view::npos) request.query = parseQuery(target.substr(q + 1));
    } catch (const std::exception&) {
        return sendMessage(res, 400, "The address has a malformed query.");
    }
    if (req.has_header("Authorization")) request.authorization = req.get_header_value("Authorization");

    if (req.is_multipart_form_data()) {
        MultipartForm form;
        for (const auto& [name, part] : req.files) {
            if (part.filename.empty()) form.fields.emplace_back(name, part.content);
            else form.files.push_back({name, part.filename, part.content_type, part.content});
        }
        request.form = std::move(form);
    } else if (!req.body.empty()) {
        std::string type = req.get_header_value("Content-Type");
        if (type.rfind("application/json", 0) != 0 && type.rfind("text/plain", 0) != 0)
            return sendMessage(res, 415, "Send the request body as JSON.");
        Json body = Json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return sendMessage(res, 400, "The request body is not valid JSON.");
        if (body.is_null()) body = Json::object();
        if (!body.is_object()) return sendMessage(res, 400, "The request body must be a JSON object.");
        request.body = std::move(body);
    }
    if (request.method == "GET" && isReportExportPath(request.path)) return sendReportFile(backend, request, res);
    Answer answer = backend.respond(request);
    sendJson(res, answer.status, answer.body);
}

}  // namespace

void mountRoutes(httplib::Server& server, LibraryService& backend, const ServerOptions& options) {
    server.set_payload_max_length(kMaxBodyBytes);

    auto api = [&backend](const httplib::Request& req, httplib::Response& res) { answerApi(backend, req, res); };
    const std::string apiPattern = R"(/api(/.*)?)";
    server.Get(apiPattern, api);
    server.Post(apiPattern, api);
    server.Put(apiPattern, api);
    server.Delete(apiPattern, api);
    server.Options(apiPattern, [](const httplib::Request&, httplib::Response& res) {
        allowOtherOrigins(res);
        res.status = 204;
    });

    server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) { sendJson(res, 200, {{"ok", true}}); });

    server.Get("/assets/config.json", [options](const httplib::Request& req, httplib::Response& res) {
        std::string host = req.get_header_value("Host");
        if (host.empty()) host = options.host + ":" + std::to_string(options.port);
        sendJson(res, 200, Json{{"apiUrl", "http://" + host + "/api"}});
    });

    server.Get(R"(/.*)", [options](const httplib::Request& req, httplib::Response& res) {
        std::optional<ui::ServedFile> file;
        try {
            std::string path = percentDecode(req.path);
            file = options.uiDir ? serveFromFolder(*options.uiDir, path) : ui::serve(path);
        } catch (const std::exception&) {
            return sendMessage(res, 400, "The address is malformed.");
        }
        if (!file) return sendMessage(res, 404, "Not found.");
        if (file->path == "/index.html") res.set_header("Cache-Control", "no-cache");
        res.set_content(std::move(file->bytes), file->contentType.empty() ? mediaType(file->path) : file->contentType);
    });

    // Errors httplib raises itself (oversized body, malformed request line) still answer JSON.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        switch (res.status) {
            case 413: sendMessage(res, 413, "The upload is too large; the limit is 100 MB."); break;
            case 404: sendMessage(res, 404, "Not found."); break;
            case 400: sendMessage(res, 400, "The request is malformed."); break;
            default: sendMessage(res, res.status, "The request could not be handled."); break;
        }
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string message = "The request could not be handled.";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        sendMessage(res, 500, message);
    });
}

}  // namespace tomewright
