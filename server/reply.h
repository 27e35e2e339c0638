#pragma once
// What the front sends back: a status, headers and a body that is either held in memory or read
// from a byte source (a file) while it is sent, so that large files never sit in memory whole and
// can be fetched in parts (HTTP ranges).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/core/json.h"

namespace tomewright::front {

// Bytes read at an offset, from any thread the front chooses.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Up to `length` bytes at `offset` into `out`; how many were read (0 means the source failed
    // or shrank, and the connection is closed since the promised length can no longer be kept).
    virtual size_t read(uint64_t offset, char* out, size_t length) = 0;
};

// An open file; its size is fixed when opened. Null when it cannot be opened as a regular file.
std::shared_ptr<ByteSource> openFile(const std::filesystem::path& file);

struct Reply {
    int status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::shared_ptr<ByteSource> source;  // when set, the body is read from here instead of `body`
    bool ranges = false;                 // the body may be asked for in parts (206 / 416)
    bool close = false;                  // close the connection once this is sent

    uint64_t bodySize() const { return source ? source->size() : body.size(); }
};

Reply jsonReply(int status, const Json& body);
// {"message": ...}
Reply messageReply(int status, std::string_view message);

}  // namespace tomewright::front
