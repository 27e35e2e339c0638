#pragma once
// The user interface's files: the copy built into the program, or a folder on disk (development).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/reply.h"

namespace tomewright::front {

std::string mediaType(std::string_view path);

// A UI folder whose files may be served, fixed at start: its canonical form, and the data folder's,
// whose files are never served even when it lies inside the UI folder.
class UiFolder {
public:
    UiFolder(const std::filesystem::path& root, const std::optional<std::filesystem::path>& dataDir);

    // The file for a decoded request path, with the built-in copy's fallbacks (path, path + ".html",
    // path + "/index.html", then "/index.html"). Only plain names below the folder qualify: no
    // hidden names, no "..", nothing that leads outside the folder once links are followed.
    // `servedPath` is the candidate that matched, e.g. "/index.html".
    std::optional<std::filesystem::path> resolve(std::string_view decodedPath, std::string* servedPath = nullptr) const;

    // True when `file` (canonical) may be served from this folder.
    bool allowed(const std::filesystem::path& file) const;

private:
    std::filesystem::path root_;
    std::optional<std::filesystem::path> data_;
};

// The answer for a GET of `rawPath` (still percent-encoded): the built-in copy when `folder` is
// empty. index.html is never cached, so a new build reaches browsers at once.
Reply uiFile(std::string_view rawPath, const UiFolder* folder);

}  // namespace tomewright::front
