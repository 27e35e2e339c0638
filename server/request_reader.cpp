/*
 * Reads an HTTP request into the service's Request, or into the Reply that refuses it.
 * refuseOnHead and bodyLimitFor decide from the head alone, before any body is read.
 * readApiRequest then strips "/api" from the target, decodes the query with parseQuery, and reads
 * the body as a multipart form or as a JSON object. Content types are matched by case-insensitive
 * prefix.
 */
#include "server/request_reader.h"

#include <cctype>

#include "server/multipart.h"
#include "service/core/json_parse.h"
#include "service/router/percent_decode.h"

namespace tomewright::front {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

bool isMultipart(std::string_view contentType) { return startsWithIgnoringCase(contentType, "multipart/form-data"); }

uint64_t bodyLimitFor(std::string_view contentType) {
    return isMultipart(contentType) ? kMaxFormBodyBytes : kMaxJsonBodyBytes;
}

Reply tooLarge(std::string_view contentType) {
    Reply reply = isMultipart(contentType) ? messageReply(413, "The upload is too large; the limit is 100 MB.")
                                           : messageReply(413, "The request body is too large; the limit is 1 MB.");
    reply.close = true;  // the rest of the body is never read, so the connection cannot be reused
    return reply;
}

std::optional<Reply> refuseOnHead(const BodyFacts& facts) {
    // A POST or PUT needs either a Content-Length or chunked encoding; other methods may have
    // neither, and a chunked body has no declared length to check below.
    if ((facts.method == "POST" || facts.method == "PUT") && !facts.contentLength && !facts.chunked)
        return messageReply(411, "Send the request body with a Content-Length.");
    // A JSON request declaring 2,000,000 bytes exceeds 1,048,576 and gets 413 before the body is
    // read.
    if (facts.contentLength && *facts.contentLength > bodyLimitFor(facts.contentType))
        return tooLarge(facts.contentType);
    return std::nullopt;
}

Query parseQuery(std::string_view raw) {
    Query query;
    while (!raw.empty()) {
        size_t amp = raw.find('&');
        std::string_view pair = raw.substr(0, amp);
        // Empty pairs, as in "a=1&&b=2" or after a trailing "&", are skipped.
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        // Plus signs become spaces before percent decoding, so "%2B" still yields a literal "+".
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

std::string_view targetPath(std::string_view target) {
    if (target.empty() || target.front() != '/') return {};
    // A target not starting with "/" gives an empty path.
    return target.substr(0, target.find('?'));
}

// The character after "/api" must be "/" or the end, so "/apis" is not an API path.
bool isApiPath(std::string_view path) { return path.substr(0, 4) == "/api" && (path.size() == 4 || path[4] == '/'); }

std::variant<Request, Reply> readApiRequest(const RequestHead& head, std::string_view body, std::string clientAddress) {
    Request request;
    request.method = std::string(head.method);
    request.clientAddress = std::move(clientAddress);
    // The service wants the path still percent-encoded: it decodes each path parameter itself.
    const size_t q = head.target.find('?');
    request.path = std::string(targetPath(head.target).substr(4));  // after "/api"
    // A bare "/api", with or without a query, leaves an empty path and becomes the root "/".
    if (request.path.empty()) request.path = "/";
    try {
        // parseQuery throws on a malformed escape; the catch turns that into a 400 answer.
        if (q != std::string_view::npos) request.query = parseQuery(head.target.substr(q + 1));
    } catch (const std::exception&) {
        return messageReply(400, "The address has a malformed query.");
    }
    if (head.authorization) request.authorization = std::string(*head.authorization);

    if (isMultipart(head.contentType)) {
        auto boundary = multipart::boundaryOf(head.contentType);
        // A missing boundary parameter and an unreadable form both answer 400.
        auto form = boundary ? multipart::read(body, *boundary) : std::nullopt;
        if (!form) return messageReply(400, "The upload form is malformed.");
        request.form = std::move(*form);
    } else if (!body.empty()) {
        // text/plain is accepted alongside application/json, and its body is parsed as JSON too.
        if (!startsWithIgnoringCase(head.contentType, "application/json") &&
            !startsWithIgnoringCase(head.contentType, "text/plain"))
            return messageReply(415, "Send the request body as JSON.");
        ParsedJson parsed = parseJson(body);
        if (parsed.outcome == ParsedJson::Outcome::TooDeep)
            return messageReply(400, "The request body is nested too deeply.");
        if (!parsed.ok()) return messageReply(400, "The request body is not valid JSON.");
        // A JSON null body counts as an empty object; an empty body leaves request.body as it was.
        if (parsed.value.is_null()) parsed.value = Json::object();
        if (!parsed.value.is_object()) return messageReply(400, "The request body must be a JSON object.");
        request.body = std::move(parsed.value);
    }
    return request;
}

}  // namespace tomewright::front
