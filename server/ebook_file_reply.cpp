#include "server/ebook_file_reply.h"

#include "service/core/values.h"

namespace tomewright {
namespace {

// The stored file as a byte source: reads go through the service's file reader, not its lock.
class StoredFile : public front::ByteSource {
public:
    explicit StoredFile(FileAnswer answer) : answer_(std::move(answer)) {}
    uint64_t size() const override { return static_cast<uint64_t>(answer_.length); }
    size_t read(uint64_t offset, char* out, size_t length) override {
        return answer_.read(static_cast<int64_t>(offset), out, length);
    }

private:
    FileAnswer answer_;
};

}  // namespace

std::optional<front::Reply> ebookFileReply(LibraryService& service, const Request& request) {
    if (request.method != "GET" || !std::string_view(request.path).starts_with("/files/")) return std::nullopt;
    // The whole file is asked for; the front answers Range headers from the byte source itself.
    FileAnswer answer = service.serveEbookFile(request.path, request.query, "");
    if (answer.status != 200) {
        front::Reply refusal = front::jsonReply(answer.status, answer.body);
        for (auto& header : answer.headers)
            if (lower(header.first) != "content-type") refusal.headers.push_back(std::move(header));
        return refusal;
    }
    front::Reply reply;
    reply.ranges = true;
    for (auto& [name, value] : answer.headers) {
        const std::string key = lower(name);
        if (key == "content-type") reply.contentType = value;
        // Length and ranges are the front's to state, from the byte source.
        else if (key != "content-length" && key != "accept-ranges" && key != "content-range")
            reply.headers.emplace_back(std::move(name), std::move(value));
    }
    // A window whose UI comes from elsewhere (app://local) reads the parts with Range requests.
    reply.headers.emplace_back("Access-Control-Expose-Headers", "Accept-Ranges, Content-Range, Content-Length");
    reply.source = std::make_shared<StoredFile>(std::move(answer));
    return reply;
}

}  // namespace tomewright
