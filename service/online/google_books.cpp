// Google Books volumes as e-book candidates.
#include "service/online/google_books.h"

#include <regex>

#include "service/core/values.h"
#include "service/net/outside_client.h"
#include "service/online/open_library.h"

namespace tomewright {
namespace {

// A value counts only when it is a string that is not blank after trimming, so numbers, arrays and
// whitespace-only strings all become null.
Json textOrNull(const Json& v) {
    if (!v.is_string()) return nullptr;
    std::string t = trim(v.get_ref<const std::string&>());
    return t.empty() ? Json(nullptr) : Json(std::move(t));
}

Json firstText(const Json& list) { return list.is_array() && !list.empty() ? textOrNull(list.front()) : Json(nullptr); }

// Only the first `count` entries are examined, and blank or non-string ones use up a slot without
// adding a name, so ["A", "", "B", "C"] with 3 gives "A, B".
Json authors(const Json& list, size_t count) {
    if (!list.is_array()) return nullptr;
    std::string out;
    for (size_t i = 0; i < list.size() && i < count; ++i) {
        Json name = textOrNull(list[i]);
        if (name.is_null()) continue;
        if (!out.empty()) out += ", ";
        out += name.get<std::string>();
    }
    return out.empty() ? Json(nullptr) : Json(out);
}

// Takes the leading four digits of the date text, so "1998-05-12" and "1998" both give 1998, while
// "May 1998" gives null.
Json yearOf(const Json& publishedDate) {
    static const std::regex kYear("^([0-9]{4})");
    std::smatch m;
    const std::string date = text(publishedDate);
    return std::regex_search(date, m, kYear) ? Json(std::stoi(m[1].str())) : Json(nullptr);
}

// An ISBN_13 entry returns at once; an ISBN_10 is kept only as the fallback, and only the first
// one seen.
Json isbnOf(const Json& identifiers) {
    Json fallback = nullptr;
    if (identifiers.is_array())
        for (const Json& id : identifiers) {
            if (field(id, "type") == "ISBN_13") return textOrNull(field(id, "identifier"));
            if (field(id, "type") == "ISBN_10" && fallback.is_null()) fallback = textOrNull(field(id, "identifier"));
        }
    return fallback;
}

Json coverOf(const Json& imageLinks) {
    Json url = textOrNull(field(imageLinks, "thumbnail"));
    if (url.is_null()) return url;
    std::string u = url.get<std::string>();
    if (u.rfind("http://", 0) == 0) u = "https://" + u.substr(7);  // the window loads only secure images
    return u;
}

// "full", "preview" or "" (the viewer cannot show it).
std::string viewOf(const Json& volume) {
    const Json& access = field(volume, "accessInfo");
    // A volume that is not embeddable gives "" whatever its viewability, so search and volume()
    // both skip it.
    if (!flag(field(access, "embeddable"))) return "";
    const Json& viewability = field(access, "viewability");
    if (viewability == "ALL_PAGES") return "full";
    if (viewability == "PARTIAL") return "preview";
    return "";
}

// The full candidate for a fully readable volume, with the same keys as the Open Library work
// records; Google supplies no archive identifier or call number, so those two are null.
Json candidateOf(const Json& volume) {
    const Json& info = field(volume, "volumeInfo");
    Json title = textOrNull(field(info, "title"));
    Json languages = Json::array();
    // guessMaterialType expects a list of language codes, so the single Google language is wrapped
    // in a one-entry array, or an empty one when there is none.
    if (Json language = textOrNull(field(info, "language")); !language.is_null()) languages.push_back(language);
    return Json{{"source", "google"},
                {"external_id", field(volume, "id")},
                {"title", title.is_null() ? Json("Untitled") : title},
                {"author", authors(field(info, "authors"), 3)},
                {"subject", firstText(field(info, "categories"))},
                {"year", yearOf(field(info, "publishedDate"))},
                {"isbn", isbnOf(field(info, "industryIdentifiers"))},
                {"publisher", textOrNull(field(info, "publisher"))},
                {"language", textOrNull(field(info, "language"))},
                {"cover_url", coverOf(field(info, "imageLinks"))},
                {"ia_identifier", nullptr},
                {"call_number", nullptr},
                {"material_type", guessMaterialType(field(info, "categories"), languages)}};
}

// The shorter record listed among the other results: two authors instead of three, a fixed
// "preview" access, and no language, archive identifier or material type.
Json previewOf(const Json& volume) {
    const Json& info = field(volume, "volumeInfo");
    Json title = textOrNull(field(info, "title"));
    return Json{{"source", "google"},
                {"external_id", field(volume, "id")},
                {"title", title.is_null() ? Json("Untitled") : title},
                {"author", authors(field(info, "authors"), 2)},
                {"year", yearOf(field(info, "publishedDate"))},
                {"isbn", isbnOf(field(info, "industryIdentifiers"))},
                {"publisher", textOrNull(field(info, "publisher"))},
                {"cover_url", coverOf(field(info, "imageLinks"))},
                {"access", "preview"},
                {"subject", firstText(field(info, "categories"))},
                {"call_number", nullptr}};
}

// regex_match must cover the whole id, so only 1 to 40 letters, digits, underscores and hyphens
// pass; the id is then appended to the request path as it is.
bool isVolumeId(const std::string& id) {
    static const std::regex kVolume("[A-Za-z0-9_-]{1,40}");
    return std::regex_match(id, kVolume);
}

}  // namespace

GoogleBooksClient::Found GoogleBooksClient::search(const std::string& text, const std::string& by, int limit) {
    Found found;
    const std::string cleaned = cleanQuery(text);
    // Input with nothing left after cleaning gives the two empty lists of Found without a request.
    if (cleaned.empty()) return found;
    std::string prefix;
    // Any other `by`, including the default "all", leaves the prefix empty, so the cleaned text is
    // sent unquoted and unqualified; by "title" with "Noli me tangere" sends intitle:"Noli me
    // tangere".
    if (by == "title")
        prefix = "intitle:";
    else if (by == "author")
        prefix = "inauthor:";
    else if (by == "subject")
        prefix = "subject:";
    else if (by == "isbn")
        prefix = "isbn:";
    // The cleaned text holds no quotation marks, so these are the only ones.
    const std::string expression = prefix.empty() ? cleaned : prefix + "\"" + cleaned + "\"";
    // One request fills both lists, and they are cached together under one key holding the full
    // expression and the limit, so the same search with another limit is a separate entry.
    const Json both = client_.cache().remember("gs:" + expression + ":" + std::to_string(limit), [&] {
        const Json answer =
            client_.getJson(hosts_.googleBooks, "/books/v1/volumes",
                            {{"q", expression}, {"maxResults", std::to_string(limit)}, {"printType", "books"}});
        Json readable = Json::array(), previews = Json::array();
        if (const Json& items = field(answer, "items"); items.is_array())
            for (const Json& volume : items) {
                // Volumes without a string id are skipped, since the id becomes the external_id
                // used for a later import.
                if (!field(volume, "id").is_string()) continue;
                const std::string view = viewOf(volume);
                if (view == "full")
                    readable.push_back(candidateOf(volume));
                else if (view == "preview")
                    previews.push_back(previewOf(volume));
            }
        return Json{{"readable", std::move(readable)}, {"previews", std::move(previews)}};
    });
    found.readable = both["readable"];
    found.previews = both["previews"];
    return found;
}

// Returns null for an id that fails isVolumeId, for a 400 or 404 answer, or for a volume the
// viewer cannot show; any other OutsideError is rethrown.
Json GoogleBooksClient::volume(const std::string& volumeId) {
    if (!isVolumeId(volumeId)) return nullptr;
    return client_.cache().remember("g:" + volumeId, [&]() -> Json {
        Json volume;
        try {
            volume = client_.getJson(hosts_.googleBooks, "/books/v1/volumes/" + volumeId);
        } catch (const OutsideError& e) {
            if (e.status() == 404 || e.status() == 400) return nullptr;  // no such volume
            throw;
        }
        const std::string view = viewOf(volume);
        if (view.empty() || !field(volume, "id").is_string()) return nullptr;
        Json candidate = candidateOf(volume);
        // A volume with only a PARTIAL view is imported with preview_only true, which addHolding
        // later refuses.
        candidate["preview_only"] = view == "preview";
        return candidate;
    });
}

}  // namespace tomewright
