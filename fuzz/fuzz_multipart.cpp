// The multipart/form-data reader. The input's first line is a Content-Type (from which the boundary
// is taken), the rest the body. Besides not crashing: every part the reader returns lies within
// the body, files have names, and the form is never bigger than the body it came from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tomewright;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t eol = input.find('\n');
    if (eol == std::string_view::npos) return 0;
    const std::string_view type = input.substr(0, eol);
    const std::string_view body = input.substr(eol + 1);
    auto boundary = multipart::boundaryOf(type);
    if (!boundary) return 0;
    if (boundary->empty() || boundary->size() > 70) std::abort();
    multipart::Limits limits;
    limits.parts = 16;
    limits.partHeaderBytes = 512;
    auto form = multipart::read(body, *boundary, limits);
    if (!form) return 0;
    size_t bytes = 0;
    for (const auto& [name, value] : form->fields) bytes += name.size() + value.size();
    for (const auto& file : form->files) {
        if (file.fileName.empty()) std::abort();
        bytes += file.field.size() + file.fileName.size() + file.contentType.size() + file.bytes.size();
        if (body.find(file.bytes) == std::string_view::npos) std::abort();
    }
    if (bytes > body.size()) std::abort();
    if (form->fields.size() + form->files.size() > limits.parts) std::abort();
    return 0;
}
