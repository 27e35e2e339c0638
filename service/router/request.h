#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/core/json.h"

namespace tomewright {

struct UploadedFile {
    std::string field;  // form field name
    std::string fileName;
    std::string contentType;  // media type as sent
    std::string bytes;
};

// A multipart form: named text fields and files, in the order sent.
struct MultipartForm {
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<UploadedFile> files;

    const std::string* fieldValue(std::string_view name) const;
    const UploadedFile* file(std::string_view name) const;
};

using Query = std::vector<std::pair<std::string, std::string>>;

// What the service receives for one request. `path` is below the service root and still
// percent-encoded; `body` is a JSON object (empty when absent) unless `form` holds an upload.
struct Request {
    std::string method;
    std::string path;
    Query query;
    Json body = Json::object();
    std::optional<MultipartForm> form;
    std::string authorization;
    std::string clientAddress;  // the peer's address when the request came over a network; empty in-process
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Answer {
    int status = 200;
    Json body;
    Headers headers;  // extra response headers for HTTP fronts (e.g. Retry-After)
};

// A handler's result; `created` answers 201 instead of 200.
struct Result {
    Json body;
    bool created = false;
    Result(Json b) : body(std::move(b)) {}  // NOLINT(google-explicit-constructor): handlers return bodies
    Result(Json b, bool isCreated) : body(std::move(b)), created(isCreated) {}
};
inline Result created(Json body) { return Result(std::move(body), true); }

}  // namespace tomewright
