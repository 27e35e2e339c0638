#pragma once
// multipart/form-data bodies (uploads from the browser's FormData) read into the service's form.
#include <optional>
#include <string>
#include <string_view>

#include "service/router/request.h"

namespace tomewright::multipart {

struct Limits {
    size_t parts = 256;             // fields and files together
    size_t partHeaderBytes = 8192;  // the header block of one part
};

// The boundary named by a Content-Type of multipart/form-data, or nullopt when the type is another
// one or its boundary is missing or not 1 to 70 characters.
std::optional<std::string> boundaryOf(std::string_view contentType);

// Splits a body into its parts, in the order sent. A part with a non-empty file name becomes a file;
// every other part is a text field (a file input left empty arrives with filename=""). Nullopt when
// the body does not follow the form's framing or passes the limits.
std::optional<MultipartForm> read(std::string_view body, std::string_view boundary, const Limits& limits = {});

}  // namespace tomewright::multipart
