/*
 * Serves the interface's static files for a GET, either from the copy built into the program or
 * from a folder on disk. uiFile percent-decodes the raw path once, then asks UiFolder::resolve or
 * ui::serve for the file, and takes the content type from the matched path's extension. UiFolder
 * makes its root and the optional data folder canonical once, when it is built. resolve refuses
 * hidden names and backslashes, then tries its fallback paths in order. It accepts only a regular
 * file that allowed() places below the root and outside the data folder.
 */
#include "server/ui_files_front.h"

#include <cstring>

#include "service/router/percent_decode.h"
#include "ui_files/ui_files.h"

namespace tomewright::front {
namespace fs = std::filesystem;
namespace {

// Whether `inner` is `outer` or below it, comparing whole components ("/srv/ui2" is not in "/srv/ui").
bool within(const fs::path& inner, const fs::path& outer) {
    // Walks both paths component by component in step. For outer "/srv/ui", the inner path
    // "/srv/ui2/x" fails at "ui2" against "ui". A path equal to outer also counts as within.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the empty last element of a path that ends in a separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// When weakly_canonical reports an error, the lexically normal input is used instead, so building
// a UiFolder never throws over a bad path.
fs::path canonicalOrSelf(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : c;
}

}  // namespace

// The first table entry whose extension ends the path wins. Matching is case-sensitive, so
// "/LOGO.PNG" falls through to application/octet-stream, as does any unknown extension.
std::string mediaType(std::string_view path) {
    static const std::pair<const char*, const char*> types[] = {{".html", "text/html; charset=utf-8"},
                                                                {".js", "text/javascript; charset=utf-8"},
                                                                {".mjs", "text/javascript; charset=utf-8"},
                                                                {".css", "text/css; charset=utf-8"},
                                                                {".json", "application/json; charset=utf-8"},
                                                                {".svg", "image/svg+xml"},
                                                                {".png", "image/png"},
                                                                {".jpg", "image/jpeg"},
                                                                {".jpeg", "image/jpeg"},
                                                                {".webp", "image/webp"},
                                                                {".ico", "image/x-icon"},
                                                                {".woff2", "font/woff2"},
                                                                {".woff", "font/woff"},
                                                                {".wasm", "application/wasm"},
                                                                {".pdf", "application/pdf"},
                                                                {".sqlite", "application/vnd.sqlite3"},
                                                                {".txt", "text/plain; charset=utf-8"}};
    for (const auto& [ext, type] : types) {
        const size_t n = std::strlen(ext);
        // The size check comes first, so substr is never called with a start beyond the string.
        if (path.size() >= n && path.substr(path.size() - n) == ext) return type;
    }
    return "application/octet-stream";
}

// The root is canonical so that allowed() compares it with the canonical paths that resolve
// produces.
UiFolder::UiFolder(const fs::path& root, const std::optional<fs::path>& dataDir) : root_(canonicalOrSelf(root)) {
    if (dataDir) data_ = canonicalOrSelf(*dataDir);
}

// The file must lie below the root and not be the root itself. It must also lie outside the data
// folder, even when that folder sits inside the root.
bool UiFolder::allowed(const fs::path& file) const {
    return within(file, root_) && file != root_ && !(data_ && within(file, *data_));
}

std::optional<fs::path> UiFolder::resolve(std::string_view decodedPath, std::string* servedPath) const {
    // An empty path or "/" stands for the index page.
    std::string path = decodedPath.empty() || decodedPath == "/" ? "/index.html" : std::string(decodedPath);
    // Only rooted paths are tried. A NUL or backslash anywhere refuses the request outright rather
    // than falling back.
    if (path.front() != '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return std::nullopt;
    // Any component that starts with a dot is refused: "/.env", "/a/.git/x" and "/../etc" all stop
    // here, while "/a.b/c" passes.
    for (size_t pos = 0; (pos = path.find('/', pos)) != std::string::npos; ++pos)
        if (path.compare(pos, 2, "/.") == 0) return std::nullopt;
    // For "/about", this tries "/about", then "/about.html", then "/about/index.html", then
    // "/index.html", so an unknown path still ends at the index page when one exists.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
        // Relative to the folder: a path like "//etc/passwd" must not become absolute and replace it.
        std::string relative = candidate;
        while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
        // A candidate made only of slashes would name the folder itself, so it is skipped.
        if (relative.empty()) continue;
        std::error_code ec;
        // weakly_canonical follows links, so a link that leads outside the folder fails allowed()
        // below.
        fs::path file = fs::weakly_canonical(root_ / relative, ec);
        // Directories and files that cannot be inspected are passed over in favour of the next
        // candidate.
        if (ec || !allowed(file) || !fs::is_regular_file(file, ec)) continue;
        // The caller gets the candidate, not the disk path. "/about" served through "/about.html"
        // is therefore typed text/html.
        if (servedPath) *servedPath = candidate;
        return file;
    }
    return std::nullopt;
}

Reply uiFile(std::string_view rawPath, const UiFolder* folder) {
    std::string path;
    try {
        // A decoding error answers 400 before any file is looked at.
        path = percentDecode(rawPath);  // once: "%252f" stays "%2f", never becomes "/"
    } catch (const std::exception&) {
        return messageReply(400, "The address is malformed.");
    }
    Reply reply;
    std::string served;
    if (folder) {
        auto file = folder->resolve(path, &served);
        // A file that resolved but cannot be opened is answered 404, the same as a missing one.
        if (file) reply.source = openFile(*file);
        if (!reply.source) return messageReply(404, "Not found.");
        reply.contentType = mediaType(served);
    } else {
        // The built-in copy supplies its own matched path and usually its content type. Only when
        // that type is empty is it derived from the path.
        auto file = ui::serve(path);
        if (!file) return messageReply(404, "Not found.");
        served = file->path;
        reply.contentType = file->contentType.empty() ? mediaType(served) : file->contentType;
        reply.body = std::move(file->bytes);
    }
    reply.ranges = true;
    // Any request that falls back to the index page also gets no-cache, because served is then
    // "/index.html".
    if (served == "/index.html") reply.headers.emplace_back("Cache-Control", "no-cache");
    return reply;
}

}  // namespace tomewright::front
