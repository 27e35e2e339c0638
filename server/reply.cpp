/*
 * Supplies the file-backed ByteSource and the JSON reply builders. openFile hands its descriptor
 * to a FileSource, which owns it and closes it when the last shared pointer goes.
 */
#include "server/reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tomewright::front {
namespace {

class FileSource final : public ByteSource {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
    // Reads with pread at an explicit offset, so threads share no file position. For size 100,
    // offset 90 and length 64 it reads at most 10; an interrupted call is retried, and any other
    // error returns 0.
    size_t read(uint64_t offset, char* out, size_t length) override {
        if (offset >= size_) return 0;
        if (length > size_ - offset) length = static_cast<size_t>(size_ - offset);
        for (;;) {
            ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) return 0;
        }
    }

private:
    int fd_;
    uint64_t size_;
};

}  // namespace

std::shared_ptr<ByteSource> openFile(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open of a FIFO from hanging; such a descriptor is then refused by the
    // regular-file check.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Checked on the open descriptor, so a swap of the name after the check cannot slip in a device.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

Reply jsonReply(int status, const Json& body) {
    Reply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    // Compact output; the replace handler substitutes invalid UTF-8 instead of throwing.
    reply.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return reply;
}

Reply messageReply(int status, std::string_view message) { return jsonReply(status, Json{{"message", message}}); }

}  // namespace tomewright::front
