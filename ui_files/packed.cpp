/*
 * Serves files from a build-time packed table. contentTypeFor picks a media type from the
 * lowercased extension; lookup binary-searches the sorted path list and decompresses that file's
 * Brotli slice of the blob; serveFrom normalises a request path and tries fallback candidates in
 * order through lookup. The table must be sorted by byte-wise path order for the search to find
 * entries.
 */
#include "ui_files/packed.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace tomewright::ui {

namespace {

std::string lowerExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot only counts after the last slash: "/app.JS" gives "js", "/a.b/c" and "/x." give "".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The path without query and fragment, with a leading "/"; the root means the start page.
std::string normalise(std::string_view requestPath) {
    // "/books?id=3#top" becomes "/books" before any other change.
    const auto cut = requestPath.find_first_of("?#");
    if (cut != std::string_view::npos) requestPath = requestPath.substr(0, cut);
    std::string path(requestPath);
    // An empty path becomes "/" here and then "/index.html" below.
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    if (path == "/") path = "/index.html";
    return path;
}

}  // namespace

std::string contentTypeFor(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTypes{{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"txt", "text/plain; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"pdf", "application/pdf"},
        {"sqlite", "application/vnd.sqlite3"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"xml", "application/xml"},
    }};
    // Keys are lowercase and ext is lowered, so "/LOGO.PNG" matches "png"; an unknown or missing
    // extension falls through to octet-stream.
    const std::string ext = lowerExtension(path);
    for (const auto& [key, type] : kTypes)
        if (key == ext) return std::string(type);
    return "application/octet-stream";
}

std::optional<ServedFile> lookup(const PackedTable& table, std::string_view path) {
    const PackedFile* begin = table.files;
    const PackedFile* end = table.files + table.count;
    // lower_bound returns the first entry not less than path, so equality must still be checked
    // before using it.
    const PackedFile* found = std::lower_bound(
        begin, end, path, [](const PackedFile& f, std::string_view p) { return std::string_view(f.path) < p; });
    if (found == end || std::string_view(found->path) != path) return std::nullopt;

    // bytes is sized to the recorded decompressed size so the decoder writes straight into it; a
    // zero-size file skips decoding and keeps empty bytes.
    ServedFile file{std::string(path), contentTypeFor(path), std::string(found->size, '\0')};
    size_t decoded = file.bytes.size();
    if (found->size > 0) {
        // decoded goes in as the buffer's capacity and comes back as the count actually written.
        const auto status = BrotliDecoderDecompress(found->compressedSize, table.blob + found->offset, &decoded,
                                                    reinterpret_cast<uint8_t*>(file.bytes.data()));
        // A stream that does not decode to its recorded size means a broken build; serve nothing.
        if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != found->size) return std::nullopt;
    }
    return file;
}

std::optional<ServedFile> serveFrom(const PackedTable& table, std::string_view requestPath) {
    const std::string path = normalise(requestPath);
    // Trailing slashes are stripped except for the root, so "/books/" tries "/books/",
    // "/books.html", "/books/index.html", then "/index.html".
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // The last candidate means an unknown route still gets the start page; nothing is returned
    // only when "/index.html" is also absent or fails to decode.
    for (const std::string& candidate : {path, base + ".html", base + "/index.html", std::string("/index.html")})
        if (auto file = lookup(table, candidate)) return file;
    return std::nullopt;
}

}  // namespace tomewright::ui
