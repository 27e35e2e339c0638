// Signed file links: anyone holding a link may read that one file until it expires, so the link
// carries its end and a signature over the e-book id and that end, under a key derived from the
// installation secret. A front checks the link here and streams the asked range from the store.
#include "service/ebooks/ebook_files.h"

#include <algorithm>
#include <charconv>

#include "service/core/crypto.h"
#include "service/patrons/card_code.h"
#include "service/store/library_store.h"

namespace tomewright {
namespace {

constexpr std::string_view kPrefix = "/files/ebooks/";
// One answer for every link that fails its check, so that a probe learns nothing (not whether the
// id exists, nor whether the signature or only the time was wrong).
const char* const kBadLink = "This file link is not valid or has expired. Open the eBook again.";

std::optional<int64_t> digitsValue(std::string_view s) {
    if (s.empty() || s.size() > 18) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
    return value;
}

std::string queryValue(const Query& query, std::string_view name) {
    for (const auto& [n, v] : query)
        if (n == name) return v;
    return {};
}

FileAnswer refusal(int status, const std::string& message) {
    FileAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    answer.body = Json{{"message", message}};
    return answer;
}

struct ByteRange {
    int64_t first = 0;
    int64_t last = 0;
};

// One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix" against a file size.
// nullopt: no range asked, or a form this front does not serve (several ranges), so the whole
// file is answered; a range outside the file gives first > last.
std::optional<ByteRange> parseRange(std::string_view header, int64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    if (header.substr(0, kUnit.size()) != kUnit) return std::nullopt;
    std::string_view ranges = header.substr(kUnit.size());
    while (!ranges.empty() && ranges.front() == ' ') ranges.remove_prefix(1);
    while (!ranges.empty() && ranges.back() == ' ') ranges.remove_suffix(1);
    if (ranges.find(',') != std::string_view::npos) return std::nullopt;
    const size_t dash = ranges.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view from = ranges.substr(0, dash), to = ranges.substr(dash + 1);
    if (from.empty()) {
        auto suffix = digitsValue(to);
        if (!suffix) return std::nullopt;
        if (*suffix == 0 || size == 0) return ByteRange{1, 0};
        return ByteRange{std::max<int64_t>(0, size - *suffix), size - 1};
    }
    auto first = digitsValue(from);
    if (!first) return std::nullopt;
    int64_t last = size - 1;
    if (!to.empty()) {
        auto given = digitsValue(to);
        if (!given || *given < *first) return std::nullopt;  // malformed: ignored, as HTTP allows
        last = std::min(*given, size - 1);
    }
    if (*first >= size) return ByteRange{1, 0};
    return ByteRange{*first, last};
}

}  // namespace

std::string EbookFiles::signature(int64_t ebookId, long long expires) {
    // A key of its own, so that a file signature can never pass for a card signature or back.
    const std::string key = hmacSha256(CardCodes(lib_).installationSecret(), "tomewright e-book file links");
    return hexText(hmacSha256(key, "ebook-file:" + std::to_string(ebookId) + ":" + std::to_string(expires)));
}

std::string EbookFiles::signedLink(int64_t ebookId) {
    const long long expires = calendar_.unixSeconds() + kLinkSeconds;
    return std::string(kPrefix) + std::to_string(ebookId) + "?expires=" + std::to_string(expires) +
           "&signature=" + signature(ebookId, expires);
}

FileAnswer EbookFiles::answerLink(std::string_view path, const Query& query, std::string_view rangeHeader) {
    if (path.substr(0, kPrefix.size()) != kPrefix) return refusal(404, "Not found.");
    std::string_view idText = path.substr(kPrefix.size());
    if (!idText.empty() && idText.back() == '/') idText.remove_suffix(1);
    const auto ebookId = digitsValue(idText);
    if (!ebookId) return refusal(404, "Not found.");

    const auto expires = digitsValue(queryValue(query, "expires"));
    const std::string given = queryValue(query, "signature");
    if (!expires || given.size() != 64 || !sameSecret(given, signature(*ebookId, *expires)) ||
        *expires < calendar_.unixSeconds())
        return refusal(403, kBadLink);

    const auto size = store::ebookFileSize(*db_, *ebookId);
    if (!size) return refusal(404, "Not found.");

    FileAnswer answer;
    answer.ebookId = *ebookId;
    answer.fileSize = *size;
    answer.headers = {{"Content-Type", "application/pdf"},
                      {"Accept-Ranges", "bytes"},
                      {"Cache-Control", "private, max-age=" + std::to_string(kLinkSeconds)},
                      {"X-Content-Type-Options", "nosniff"}};
    const auto range = parseRange(rangeHeader, *size);
    if (range && range->first > range->last) {
        FileAnswer refused = refusal(416, "The requested range is not part of this file.");
        refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(*size));
        return refused;
    }
    if (range) {
        answer.status = 206;
        answer.offset = range->first;
        answer.length = range->last - range->first + 1;
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                         std::to_string(range->last) + "/" + std::to_string(*size));
    } else {
        answer.length = *size;
    }
    answer.headers.emplace_back("Content-Length", std::to_string(answer.length));
    return answer;
}

}  // namespace tomewright
