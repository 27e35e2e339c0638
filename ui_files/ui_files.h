#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tomewright::ui {

struct ServedFile {
    std::string path;         // the path that was found, e.g. "/index.html"
    std::string contentType;  // media type from the file's extension
    std::string bytes;        // decompressed contents
};

// Finds a file of the embedded user interface for a request path (query and fragment removed):
// the path itself, then path + ".html", then path + "/index.html", then "/index.html", so that every
// route of the single-page interface loads the page. Empty when no UI was embedded.
std::optional<ServedFile> serve(std::string_view requestPath);

}  // namespace tomewright::ui
