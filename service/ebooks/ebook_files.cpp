// Signed file links: anyone holding a link may read that one file until it expires, so the link
// carries its end and a signature over the e-book id and that end, under a key derived from the
// installation secret. A front checks the link here and streams the asked range from the store.
#include "service/ebooks/ebook_files.h"

#include <charconv>

#include "service/core/byte_range.h"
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
    const RangeChoice range = chooseRange(rangeHeader, static_cast<uint64_t>(*size));
    if (range.kind == RangeChoice::Kind::Unsatisfiable) {
        FileAnswer refused = refusal(416, "The requested range is not part of this file.");
        refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(*size));
        return refused;
    }
    if (range.kind == RangeChoice::Kind::Part) {
        const uint64_t last = range.first + range.length - 1;
        answer.status = 206;
        answer.offset = static_cast<int64_t>(range.first);
        answer.length = static_cast<int64_t>(range.length);
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                         std::to_string(last) + "/" + std::to_string(*size));
    } else {
        answer.length = *size;
    }
    answer.headers.emplace_back("Content-Length", std::to_string(answer.length));
    return answer;
}

}  // namespace tomewright
