#include "server/reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tomewright::front {
namespace {

class FileSource final : public ByteSource {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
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

bool readNumber(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::shared_ptr<ByteSource> openFile(const std::filesystem::path& file) {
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
    reply.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return reply;
}

Reply messageReply(int status, std::string_view message) { return jsonReply(status, Json{{"message", message}}); }

RangeChoice chooseRange(std::string_view header, uint64_t size) {
    RangeChoice whole;
    header = trimmed(header);
    if (header.substr(0, 6) != "bytes=" || size == 0) return whole;
    std::string_view spec = trimmed(header.substr(6));
    if (spec.find(',') != std::string_view::npos) return whole;
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view from = trimmed(spec.substr(0, dash));
    std::string_view to = trimmed(spec.substr(dash + 1));
    RangeChoice part;
    part.kind = RangeChoice::Kind::Part;
    uint64_t a = 0, b = 0;
    if (from.empty()) {  // the last b bytes
        if (!readNumber(to, b)) return whole;
        if (b == 0) return {RangeChoice::Kind::Unsatisfiable};
        part.length = b < size ? b : size;
        part.first = size - part.length;
        return part;
    }
    if (!readNumber(from, a)) return whole;
    if (to.empty())
        b = a < size ? size - 1 : a;  // "a-": to the end
    else if (!readNumber(to, b))
        return whole;
    if (b < a) return whole;  // not a valid range at all, so the header is ignored
    if (a >= size) return {RangeChoice::Kind::Unsatisfiable};
    if (b >= size) b = size - 1;
    part.first = a;
    part.length = b - a + 1;
    return part;
}

}  // namespace tomewright::front
