/*
 * Splits a multipart/form-data body into text fields and files by finding each boundary delimiter
 * with a linear search, then reading each part's header block for its Content-Disposition and
 * Content-Type. Both boundaryOf and read rely on one parameter parser, which splits a header value
 * at semicolons into its leading value and its name=value pairs, quoted or not. Parsing works on
 * views into the caller's body; only what goes into the form is copied into owned strings. A break
 * in the framing, an unclosed quote or a passed limit gives nullopt, never a partial form.
 */
#include "server/multipart.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace tomewright::multipart {
namespace {

// Used for header and parameter names. Lengths are compared first; the casts to unsigned char keep
// std::tolower defined for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Only spaces and tabs are stripped, not CR or LF, so a stray line break stays in the value.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// memmem is linear in the haystack; a plain search could be made quadratic by a body of near-misses.
size_t find(std::string_view haystack, std::string_view needle, size_t from) {
    // A start past the end finds nothing instead of computing a negative length for memmem.
    if (from > haystack.size()) return std::string_view::npos;
    const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - haystack.data()) : std::string_view::npos;
}

// Both the value and the pairs are views into the parsed header, so a Parameters must not outlive
// that string.
struct Parameters {
    std::string_view value;  // before the first ';'
    std::vector<std::pair<std::string_view, std::string_view>> named;

    // With a name given twice the first one wins, matched without regard to case.
    std::optional<std::string_view> get(std::string_view name) const {
        for (const auto& [key, v] : named)
            if (equalsIgnoringCase(key, name)) return v;
        return std::nullopt;
    }
};

// `value; name=token; name="quoted"` as in Content-Type and Content-Disposition. Quoted values end at
// the next quote: browsers percent-encode quotes in names, and file names from Windows keep their
// backslashes. Nullopt for a quote that is never closed.
std::optional<Parameters> parameters(std::string_view header) {
    // For `form-data; name="a"; filename="b.txt"` the value is "form-data" and named holds (name,
    // a) then (filename, b.txt).
    Parameters out;
    size_t semi = header.find(';');
    out.value = trimmed(header.substr(0, semi));
    while (semi != std::string_view::npos) {
        std::string_view rest = header.substr(semi + 1);
        size_t eq = rest.find('=');
        size_t nextSemi = rest.find(';');
        // A segment with no '=' before the next ';' is skipped whole.
        if (eq == std::string_view::npos || (nextSemi != std::string_view::npos && nextSemi < eq)) {
            // A bare word between semicolons carries nothing we use.
            if (nextSemi == std::string_view::npos) break;
            semi += 1 + nextSemi;
            continue;
        }
        std::string_view key = trimmed(rest.substr(0, eq));
        std::string_view after = rest.substr(eq + 1);
        size_t lead = 0;
        while (lead < after.size() && (after[lead] == ' ' || after[lead] == '\t')) ++lead;
        after.remove_prefix(lead);
        // consumed is the absolute index of the value's first character, so the search for the
        // next ';' resumes after the value. For `a; n="x;y"`: semi 1, eq 2, lead 0 gives 5; the
        // closing quote at 4 adds 5, making 10, so the ';' inside the quotes is not taken as a
        // separator and the value is "x;y".
        size_t consumed = semi + 1 + eq + 1 + lead;
        std::string_view value;
        if (!after.empty() && after.front() == '"') {
            size_t close = after.find('"', 1);
            if (close == std::string_view::npos) return std::nullopt;
            value = after.substr(1, close - 1);
            consumed += close + 1;
        } else {
            size_t end = after.find(';');
            value = trimmed(after.substr(0, end));
            consumed += end == std::string_view::npos ? after.size() : end;
        }
        out.named.emplace_back(key, value);
        semi = header.find(';', consumed);
    }
    return out;
}

}  // namespace

// The type must be multipart/form-data in any case; the boundary must be 1 to 70 characters, the
// range the multipart standard allows.
std::optional<std::string> boundaryOf(std::string_view contentType) {
    auto params = parameters(contentType);
    if (!params || !equalsIgnoringCase(params->value, "multipart/form-data")) return std::nullopt;
    auto boundary = params->get("boundary");
    if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
    return std::string(*boundary);
}

std::optional<MultipartForm> read(std::string_view body, std::string_view boundary, const Limits& limits) {
    if (boundary.empty()) return std::nullopt;
    // The CRLF before each boundary belongs to the delimiter, so a part's content never ends with
    // that line break; `first` drops it to match a body that opens with the boundary itself.
    const std::string delimiter = "\r\n--" + std::string(boundary);
    const std::string_view first = std::string_view(delimiter).substr(2);

    // The first boundary may open the body or follow a preamble, which is ignored.
    size_t pos;
    if (body.substr(0, first.size()) == first)
        pos = first.size();
    else {
        size_t hit = find(body, delimiter, 0);
        if (hit == std::string_view::npos) return std::nullopt;
        pos = hit + delimiter.size();
    }

    MultipartForm form;
    size_t parts = 0;
    for (;;) {
        // A body of just "--B--" gives an empty form, not nullopt.
        if (body.substr(pos, 2) == "--") return form;  // the closing boundary; an epilogue is ignored
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        // Counted before the part is read, so with the default of 256 the 257th part rejects the
        // whole body.
        if (++parts > limits.parts) return std::nullopt;

        // Header lines up to an empty line; a part may have none at all.
        std::string_view headerBlock;
        size_t contentStart;
        if (body.substr(pos, 2) == "\r\n") {
            contentStart = pos + 2;
        } else {
            // The window reaches 4 bytes past the limit so the blank line ending a header block of
            // exactly partHeaderBytes is still found, and a part with no blank line costs a
            // bounded search.
            std::string_view window = body.substr(pos, limits.partHeaderBytes + 4);
            size_t end = find(window, "\r\n\r\n", 0);
            if (end == std::string_view::npos) return std::nullopt;
            headerBlock = window.substr(0, end);
            contentStart = pos + end + 4;
        }
        size_t next = find(body, delimiter, contentStart);
        if (next == std::string_view::npos) return std::nullopt;
        std::string_view content = body.substr(contentStart, next - contentStart);
        pos = next + delimiter.size();

        std::optional<Parameters> disposition;
        std::string contentType;
        // A header line without a colon rejects the body; headers other than these two are
        // ignored, and a repeated Content-Disposition replaces the earlier one.
        while (!headerBlock.empty()) {
            size_t eol = headerBlock.find("\r\n");
            std::string_view line = headerBlock.substr(0, eol);
            headerBlock = eol == std::string_view::npos ? std::string_view{} : headerBlock.substr(eol + 2);
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            std::string_view name = trimmed(line.substr(0, colon));
            std::string_view value = trimmed(line.substr(colon + 1));
            if (equalsIgnoringCase(name, "Content-Disposition")) {
                disposition = parameters(value);
                if (!disposition) return std::nullopt;
            } else if (equalsIgnoringCase(name, "Content-Type")) {
                contentType = std::string(value);
            }
        }
        if (!disposition || !equalsIgnoringCase(disposition->value, "form-data")) return std::nullopt;
        auto name = disposition->get("name");
        if (!name) return std::nullopt;
        auto fileName = disposition->get("filename");
        // A file input left empty arrives with filename="" and becomes an ordinary field.
        if (fileName && !fileName->empty())
            form.files.push_back(
                {std::string(*name), std::string(*fileName), std::move(contentType), std::string(content)});
        else
            form.fields.emplace_back(std::string(*name), std::string(content));
    }
}

}  // namespace tomewright::multipart
