/*
 * Looks up a multipart form by name, giving the first text field or file sent under that name, or
 * null when there is none.
 */
#include "service/router/request.h"

namespace tomewright {

const std::string* MultipartForm::fieldValue(std::string_view name) const {
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

const UploadedFile* MultipartForm::file(std::string_view name) const {
    for (const auto& f : files)
        if (f.field == name) return &f;
    return nullptr;
}

}  // namespace tomewright
