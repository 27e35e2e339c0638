// Open Library search documents as e-book candidates, and the requests behind the online search
// and the import.
#include "service/online/open_library.h"

#include <chrono>
#include <regex>

#include "service/catalogue/open_library_records.h"
#include "service/core/image_size.h"
#include "service/core/values.h"
#include "service/net/outside_client.h"

namespace tomewright {

// The editions.* fields bring back the first edition's archive identifier, access and cover, which
// workRecord needs to decide whether the work can be read.
const char* const kWorkFields =
    "key,title,author_name,first_publish_year,isbn,subject,cover_i,publisher,language,lcc,ddc,editions,editions.key,"
    "editions.ia,editions.ebook_access,editions.cover_i";
// The smaller field list for the other results; searchOthers adds key and ebook_access around it.
const char* const kRecordFields =
    "title,author_name,first_publish_year,isbn,subject,cover_i,publisher,language,lcc,ddc";

namespace {

// Outside data is whatever the service sent: a value counts only when it has the expected type.
Json textOrNull(const Json& v) {
    if (!v.is_string()) return nullptr;
    std::string t = trim(v.get_ref<const std::string&>());
    return t.empty() ? Json(nullptr) : Json(std::move(t));
}

Json first(const Json& list) { return list.is_array() && !list.empty() ? textOrNull(list.front()) : Json(nullptr); }

// The first `count` entries are examined and blank ones still use up a slot, so ["A", " ", "B",
// "C"] with 3 gives "A, B".
Json joined(const Json& list, size_t count) {
    if (!list.is_array()) return nullptr;
    std::string out;
    size_t taken = 0;
    for (const Json& entry : list) {
        if (taken == count) break;
        ++taken;
        Json name = textOrNull(entry);
        if (name.is_null()) continue;
        if (!out.empty()) out += ", ";
        out += name.get<std::string>();
    }
    return out.empty() ? Json(nullptr) : Json(out);
}

// An integer year is kept as it is and a float passes through numberValue; strings and other types
// give null.
Json wholeYear(const Json& v) {
    if (v.is_number_integer()) return v;
    if (v.is_number_float()) return numberValue(v.get<double>());
    return nullptr;
}

// Example: "/works/OL45W" gives "OL45W"; a key without that prefix is returned unchanged, and a
// missing key gives whatever text() makes of it.
std::string workIdOf(const Json& doc) {
    std::string key = text(field(doc, "key"));
    const std::string prefix = "/works/";
    if (key.rfind(prefix, 0) == 0) key = key.substr(prefix.size());
    return key;
}

// Audio recordings (LibriVox) and plain texts (Project Gutenberg) have no page images.
bool withoutPageImages(const std::string& identifier) {
    // The match is anchored at the end and ignores case, so an identifier ending in "LibriVox" or
    // in digits followed by "gut" is refused.
    static const std::regex kNoPages("(librivox|[0-9]+gut)$", std::regex::icase);
    return std::regex_search(identifier, kNoPages);
}

// One Unicode code point from UTF-8 at `at` (advanced past it); -1 for a malformed sequence.
long nextCodePoint(std::string_view s, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    // The lead byte gives the count of continuation bytes: below 0x80 none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three; a continuation byte or an invalid lead gives -1.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // For extra > 0 the sequence must end inside the string; the added 1 for extra == 0 keeps this
    // test from ever rejecting an ASCII byte.
    if (extra < 0 || at + extra >= s.size() + (extra == 0 ? 1 : 0)) {  // a stray byte, or cut off at the end
        // On any error only one byte is skipped, so the following byte is read again as a possible
        // start of a sequence.
        ++at;
        return -1;
    }
    // The mask keeps the payload bits of the lead, 0x1F, 0x0F or 0x07 for one to three extra
    // bytes; for C3 A9 this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    long cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return -1;
        }
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    at += 1 + extra;
    return cp;
}

// Only non-ASCII spaces are listed, since cleanQuery decides ASCII characters without calling
// this.
bool isSpaceCodePoint(long cp) {
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Non-ASCII punctuation, symbols, controls and format characters; every other code point is
// taken for a letter, a digit or a mark of a letter in some script.
bool isSymbolCodePoint(long cp) {
    // cleanQuery calls this only for code points of 0x80 and above, so in practice this line
    // catches 0x80 through 0x9F.
    if (cp < 0xA0) return true;  // C1 controls
    // Within 0xA1 to 0xBF everything is a symbol except the listed values, which are kept as
    // letters or digits.
    if (cp >= 0xA1 && cp <= 0xBF)
        return !(cp == 0xAA || cp == 0xB2 || cp == 0xB3 || cp == 0xB5 || cp == 0xB9 || cp == 0xBA ||
                 (cp >= 0xBC && cp <= 0xBE));
    if (cp == 0xD7 || cp == 0xF7 || cp == 0x37E || cp == 0x387) return true;
    if ((cp >= 0x55A && cp <= 0x55F) || cp == 0x589 || cp == 0x58A || cp == 0x5BE || cp == 0x5C0 || cp == 0x5C3 ||
        cp == 0x5C6 || cp == 0x5F3 || cp == 0x5F4 || cp == 0x60C || cp == 0x61B || cp == 0x61F ||
        (cp >= 0x66A && cp <= 0x66D) || cp == 0x6D4 || cp == 0x964 || cp == 0x965 || cp == 0xE4F || cp == 0xE5A ||
        cp == 0xE5B)
        return true;
    if (cp >= 0x200B && cp <= 0x2BFF) return true;  // format marks, punctuation, currency, arrows, math, shapes
    if (cp >= 0x2E00 && cp <= 0x2E7F) return true;
    if ((cp >= 0x3001 && cp <= 0x3003) || (cp >= 0x3008 && cp <= 0x3011) || (cp >= 0x3014 && cp <= 0x301F) ||
        cp == 0x3030 || cp == 0x303D || cp == 0x30FB)
        return true;
    if (cp >= 0xE000 && cp <= 0xF8FF) return true;  // private use
    if ((cp >= 0xFE10 && cp <= 0xFE19) || (cp >= 0xFE30 && cp <= 0xFE6B) || cp == 0xFEFF) return true;
    if ((cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) || (cp >= 0xFF3B && cp <= 0xFF40) ||
        (cp >= 0xFF5B && cp <= 0xFF65) || (cp >= 0xFFE0 && cp <= 0xFFFF))
        return true;
    if (cp >= 0x1F000 && cp <= 0x1FAFF) return true;  // emoji and pictographs
    return false;
}

}  // namespace

// Keeps letters and digits of any script plus the ASCII apostrophe, period and hyphen; every run
// of other characters or malformed bytes becomes one space, never at the start or end, so `  "War
// & Peace"!` becomes "War Peace".
std::string cleanQuery(std::string_view input) {
    std::string out;
    bool pendingSpace = false;
    for (size_t at = 0; at < input.size();) {
        const size_t start = at;
        const long cp = nextCodePoint(input, at);
        bool keep;
        if (cp < 0)
            keep = false;
        else if (cp < 0x80)
            keep = std::isalnum(static_cast<int>(cp)) || cp == '\'' || cp == '.' || cp == '-';
        else
            keep = !isSpaceCodePoint(cp) && !isSymbolCodePoint(cp);
        if (!keep) {
            pendingSpace = true;
            continue;
        }
        // The space is written only before the next kept character, which is why dropped
        // characters at the end add nothing.
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        // The kept character is copied as its original bytes, so valid UTF-8 input stays as it
        // was.
        out.append(input.substr(start, at - start));
    }
    return out;
}

// Example: cleaned "Dune", by "title" and accessClause " ebook_access:public" give "title:(Dune)
// ebook_access:public"; any other `by` leaves off the field name and searches all fields.
std::string onlineQuery(const std::string& cleaned, const std::string& by, const std::string& accessClause) {
    std::string fieldName;
    if (by == "title")
        fieldName = "title";
    else if (by == "author")
        fieldName = "author_name";
    else if (by == "subject")
        fieldName = "subject";
    else if (by == "isbn")
        fieldName = "isbn";
    return (fieldName.empty() ? "" : fieldName + ":") + "(" + cleaned + ")" + accessClause;
}

// Subjects are joined with " | " and lowercased, and the checks run in order, so a Tagalog
// children's novel is Filipiniana and a children's novel is Children's before either could be
// Fiction.
std::string guessMaterialType(const Json& subjects, const Json& languages) {
    std::string all;
    if (subjects.is_array())
        for (const Json& s : subjects) {
            if (!all.empty()) all += " | ";
            // A non-string subject still adds a separator, but no text.
            if (s.is_string()) all += s.get<std::string>();
        }
    all = lower(all);
    auto has = [&](const char* word) { return all.find(word) != std::string::npos; };
    bool filipinoLanguage = false;
    if (languages.is_array())
        for (const Json& code : languages)
            if (code == "tgl" || code == "fil" || code == "tl") filipinoLanguage = true;
    if (filipinoLanguage || has("philippine") || has("filipino") || has("tagalog") || has("manila"))
        return "Filipiniana";
    if (has("juvenile") || has("children") || has("picture book") || has("nursery")) return "Children's";
    // Every occurrence is checked, and one not directly preceded by "non" is enough: "nonfiction |
    // science fiction" gives Fiction, while "nonfiction" alone falls through to the novel check.
    for (size_t at = all.find("fiction"); at != std::string::npos; at = all.find("fiction", at + 1))
        if (at < 3 || all.compare(at - 3, 3, "non") != 0) return "Fiction";
    if (has("novel") || has("short stories")) return "Fiction";
    return "General";
}

// regex_match needs the whole id, so "OL123W" passes and "OL123M" or "/works/OL123W" does not.
bool isWorkId(const std::string& id) {
    static const std::regex kWork("OL[0-9]+W");
    return std::regex_match(id, kWork);
}

// Only the first edition is examined: it must be an object with an archive identifier, public
// access and page images, or the work gives null and is left out of the readable results.
Json workRecord(const Json& doc, const OutsideHosts& hosts) {
    const Json& editions = field(field(doc, "editions"), "docs");
    if (!editions.is_array() || editions.empty() || !editions.front().is_object()) return nullptr;
    const Json& edition = editions.front();
    const Json identifier = first(field(edition, "ia"));
    if (identifier.is_null() || field(edition, "ebook_access") != "public" ||
        withoutPageImages(identifier.get<std::string>()))
        return nullptr;
    // The edition's cover is preferred because that edition's scan is what is read; the work's
    // cover is used when the edition has none.
    Json cover = coverUrl(field(edition, "cover_i"), hosts.covers);
    if (cover.is_null()) cover = coverUrl(field(doc, "cover_i"), hosts.covers);
    Json title = textOrNull(field(doc, "title"));
    return Json{{"source", "openlibrary"},
                {"external_id", workIdOf(doc)},
                {"title", title.is_null() ? Json("Untitled") : title},
                {"author", joined(field(doc, "author_name"), 3)},
                {"subject", first(field(doc, "subject"))},
                {"year", wholeYear(field(doc, "first_publish_year"))},
                {"isbn", first(field(doc, "isbn"))},
                {"publisher", first(field(doc, "publisher"))},
                {"language", first(field(doc, "language"))},
                {"cover_url", cover},
                {"ia_identifier", identifier},
                {"call_number", callNumberFrom(field(doc, "lcc"), field(doc, "ddc"))},
                {"material_type", guessMaterialType(field(doc, "subject"), field(doc, "language"))}};
}

// Never returns null: every object document becomes a record, with access "borrow" for a
// borrowable work and "record" otherwise.
Json otherRecord(const Json& doc, const OutsideHosts& hosts) {
    Json isbn = nullptr;
    if (const Json& list = field(doc, "isbn"); list.is_array()) {
        for (const Json& entry : list)
            if (entry.is_string() && entry.get_ref<const std::string&>().size() == 13) {
                isbn = entry;
                break;
            }
        if (isbn.is_null()) isbn = first(list);
    }
    Json title = textOrNull(field(doc, "title"));
    return Json{{"source", "openlibrary"},
                {"external_id", workIdOf(doc)},
                {"title", title.is_null() ? Json("Untitled") : title},
                {"author", joined(field(doc, "author_name"), 2)},
                {"year", wholeYear(field(doc, "first_publish_year"))},
                {"isbn", isbn},
                {"publisher", first(field(doc, "publisher"))},
                {"cover_url", coverUrl(field(doc, "cover_i"), hosts.covers)},
                {"access", field(doc, "ebook_access") == "borrowable" ? "borrow" : "record"},
                {"subject", first(field(doc, "subject"))},
                {"call_number", callNumberFrom(field(doc, "lcc"), field(doc, "ddc"))}};
}

// Without a limit the request carries no limit parameter at all; an answer without a docs array
// gives an empty list instead of an error.
Json OpenLibraryClient::searchDocs(const std::string& expression, const std::string& fields, std::optional<int> limit) {
    OutsideClient::QueryPairs query = {{"q", expression}, {"fields", fields}};
    if (limit) query.emplace_back("limit", std::to_string(*limit));
    const Json answer = client_.getJson(hosts_.openLibrary, "/search.json", query);
    const Json& docs = field(answer, "docs");
    return docs.is_array() ? docs : Json::array();
}

Json OpenLibraryClient::search(const std::string& text, const std::string& by, int limit) {
    const std::string cleaned = cleanQuery(text);
    if (cleaned.empty()) return Json::array();
    // The public-access clause makes the service return only works with a public e-book;
    // workRecord then drops those whose first edition cannot be read here.
    const std::string expression = onlineQuery(cleaned, by, " ebook_access:public");
    return client_.cache().remember("s:" + expression + ":" + std::to_string(limit), [&] {
        Json candidates = Json::array();
        for (const Json& doc : searchDocs(expression, kWorkFields, limit))
            if (Json candidate = workRecord(doc, hosts_); !candidate.is_null())
                candidates.push_back(std::move(candidate));
        return candidates;
    });
}

Json OpenLibraryClient::searchOthers(const std::string& text, const std::string& by, int limit) {
    const std::string cleaned = cleanQuery(text);
    if (cleaned.empty()) return Json::array();
    // The negated clause keeps these results apart from the readable ones, so a work appears in
    // only one of the two lists.
    const std::string expression = onlineQuery(cleaned, by, " -ebook_access:public");
    return client_.cache().remember("o:" + expression + ":" + std::to_string(limit), [&] {
        Json others = Json::array();
        // Non-object documents are skipped here, since otherRecord would make a record of
        // anything.
        for (const Json& doc : searchDocs(expression, std::string("key,") + kRecordFields + ",ebook_access", limit))
            if (doc.is_object()) others.push_back(otherRecord(doc, hosts_));
        return others;
    });
}

namespace {

// Unanswered, unlike Missing, means the archive gave no real answer, so work() can tell a network
// failure from an unreadable title.
enum class Asked { Found, Missing, Unanswered };

// Example: identifier "abc", page 1 and width 200 give "/download/abc/page/n1_w200.jpg".
std::string pageImagePath(const std::string& identifier, int64_t page, int width) {
    return "/download/" + percentEncode(identifier) + "/page/n" + std::to_string(page) + "_w" + std::to_string(width) +
           ".jpg";
}

// The item's number of page images; Unanswered when the archive could not be reached or failed
// on its side, Missing when it answered without a usable count.
Asked countPages(OutsideClient& client, const OutsideHosts& hosts, const std::string& identifier,
                 std::optional<int64_t>& pages) {
    try {
        const Json meta =
            client.getJson(hosts.archive, "/metadata/" + percentEncode(identifier) + "/metadata/imagecount");
        const Json& result = field(meta, "result");
        // The count may arrive as a number or as numeric text; "312" gives 312, while "0", a
        // negative value, NaN or an object gives Missing.
        const std::optional<double> n = result.is_number()   ? std::optional<double>(result.get<double>())
                                        : result.is_string() ? parseNumber(result.get<std::string>())
                                                             : std::nullopt;
        if (!n || !(*n > 0)) return Asked::Missing;
        // A fractional count is truncated toward zero.
        pages = static_cast<int64_t>(*n);
        return Asked::Found;
    } catch (const OutsideError& e) {
        // Only a transient error counts as Unanswered; any other OutsideError means the archive
        // answered without a count.
        return e.transient() ? Asked::Unanswered : Asked::Missing;
    }
}

// Loads the second page image, 200 pixels wide, giving up after 10 seconds.
Asked probeImage(OutsideClient& client, const OutsideHosts& hosts, const std::string& identifier) {
    try {
        const std::string image =
            client.getBytes(hosts.archive, pageImagePath(identifier, 1, 200), {}, std::chrono::seconds(10));
        const auto size = imageSize(image);
        // An image that cannot be measured, or one a single pixel wide, counts as Missing.
        return size && size->width > 1 ? Asked::Found : Asked::Missing;
    } catch (const OutsideError& e) {
        return e.transient() ? Asked::Unanswered : Asked::Missing;
    }
}

}  // namespace

std::string pageImageUrl(const std::string& archiveHost, const std::string& identifier, int64_t page, int width) {
    std::string host = archiveHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + pageImagePath(identifier, page, width);
}

Json OpenLibraryClient::work(const std::string& workId) {
    if (!isWorkId(workId)) return nullptr;
    return client_.cache().remember("w:" + workId, [&]() -> Json {
        // The work is looked up through the search endpoint by its key, with the same
        // public-access filter and fields as search, so workRecord applies the same rules to it.
        const Json docs = searchDocs("key:/works/" + workId + " ebook_access:public", kWorkFields, std::nullopt);
        if (docs.empty()) return nullptr;
        Json candidate = workRecord(docs.front(), hosts_);
        if (candidate.is_null()) return nullptr;
        // Safe to read as a string because workRecord returns a candidate only when the identifier
        // is non-null text.
        const std::string identifier = candidate["ia_identifier"].get<std::string>();

        std::optional<int64_t> pages;
        const Asked counted = countPages(client_, hosts_, identifier, pages);
        // page_count is set before the probe, so a candidate accepted by its page image carries a
        // null count, which importEbook later treats as not settled.
        candidate["page_count"] = pages ? Json(*pages) : Json(nullptr);
        if (pages) return candidate;
        // Without a count the title is still readable when its page images load.
        const Asked probed = probeImage(client_, hosts_, identifier);
        if (probed == Asked::Found) return candidate;
        // Neither request got an answer: the network is down, not the title unreadable, so the
        // import fails (and is not remembered) instead of calling the title unreadable for good.
        if (counted == Asked::Unanswered && probed == Asked::Unanswered)
            throw OutsideError("The Internet Archive did not answer.", 0);
        // Reached when the count is missing and the probe is Missing, or when one of them is
        // Unanswered and the other Missing.
        return nullptr;
    });
}

// The Asked result is dropped, so a missing count and an unanswered request both give an empty
// optional.
std::optional<int64_t> OpenLibraryClient::pageCount(const std::string& identifier) {
    std::optional<int64_t> pages;
    countPages(client_, hosts_, identifier, pages);
    return pages;
}

bool OpenLibraryClient::probePageImage(const std::string& identifier) {
    // Both Missing and Unanswered give false.
    return probeImage(client_, hosts_, identifier) == Asked::Found;
}

}  // namespace tomewright
