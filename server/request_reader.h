#pragma once
// Turning an HTTP request into the service's Request, and the decisions about a request that the
// front makes from its header alone. No sockets here: the front and the fuzz targets share it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/reply.h"
#include "service/router/request.h"

namespace tomewright::front {

// Largest bodies taken. Uploads get room for a whole 100 MB file plus the form around it, so the
// service itself can judge the file against its own rule; everything else is JSON, which is never
// near 1 MB in this protocol.
constexpr uint64_t kMaxFileBytes = 100ull * 1024 * 1024;
constexpr uint64_t kMaxFormBodyBytes = kMaxFileBytes + 1024 * 1024;
constexpr uint64_t kMaxJsonBodyBytes = 1024 * 1024;

// The parts of an HTTP request the service side needs, as sent.
struct RequestHead {
    std::string_view method;
    std::string_view target;  // still percent-encoded, with its query
    std::string_view contentType;
    std::optional<std::string_view> authorization;
};

bool isMultipart(std::string_view contentType);
// The body limit for a request with this Content-Type (known before the body is read).
uint64_t bodyLimitFor(std::string_view contentType);
// The 413 answer for a body over bodyLimitFor(contentType).
Reply tooLarge(std::string_view contentType);

// What the head says about the body to come.
struct BodyFacts {
    std::string_view method;
    std::optional<uint64_t> contentLength;
    bool chunked = false;
    std::string_view contentType;
};
// The answer refusing a request on its head alone, before any body is read: a POST or PUT whose
// body has no length (nothing says where it ends), or a declared length over the type's limit.
std::optional<Reply> refuseOnHead(const BodyFacts& facts);

// Query parameters in the order sent ("+" is a space, as in forms). Throws on a malformed escape.
Query parseQuery(std::string_view raw);

// The path of a target, without its query; empty when the target is no origin-form path.
std::string_view targetPath(std::string_view target);
// True for "/api" and everything below it.
bool isApiPath(std::string_view path);

// The service's Request for an /api target, or the answer refusing it (malformed query, a body that
// is not JSON or nests too deeply, a malformed form).
std::variant<Request, Reply> readApiRequest(const RequestHead& head, std::string_view body, std::string clientAddress);

}  // namespace tomewright::front
