// Filling in a new book from its ISBN through Open Library, and the call-number and shelf rules
// that turn Open Library's classifications into this library's shelves.
#include "service/catalogue/open_library_records.h"

#include <cctype>
#include <cmath>
#include <mutex>
#include <regex>

#include "service/catalogue/catalogue.h"
#include "service/core/values.h"
#include "service/net/outside_client.h"

namespace tomewright {
namespace {

// Both a malformed ISBN and a look-up that found nothing end in this same 404 text.
const char* const kNoDetails = "No details found for this ISBN. Fill in the form by hand.";
// Only these search fields are requested; isbnResult and shelfLocationFor read no others from the
// search document.
const char* const kSearchFields =
    "title,author_name,first_publish_year,isbn,subject,cover_i,publisher,language,lcc,ddc";

// Outside data is whatever the service sent: a value counts only when it has the expected type.
std::optional<std::string> textOf(const Json& v) {
    // Anything but a string, and a string that is only whitespace, count as missing.
    if (!v.is_string()) return std::nullopt;
    std::string t = trim(v.get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return t;
}

const Json& member(const Json& object, const char* name) { return field(object, name); }

std::optional<std::string> firstText(const Json& list) {
    // Only the first element is looked at: if it is not text, later elements are ignored.
    if (!list.is_array() || list.empty()) return std::nullopt;
    return textOf(list.front());
}

Json orNull(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

// Used to tell a Dewey class from other text; "823.914" passes and "8" does not.
bool startsWithThreeDigits(const std::string& s) {
    return s.size() >= 3 && std::isdigit(static_cast<unsigned char>(s[0])) &&
           std::isdigit(static_cast<unsigned char>(s[1])) && std::isdigit(static_cast<unsigned char>(s[2]));
}

// The class letters and the whole class number of a normalised LC class (PL6058.9.S3 → PL, 6058).
struct LcClass {
    std::string letters;
    long number = -1;
};

// Reads the leading capitals, then at most nine digits, stopping at the first non-digit:
// "PL6058.9.S3" gives PL and 6058. With no digits the number stays -1, and the nine-digit cap
// keeps std::stol in range.
LcClass lcClassOf(const std::string& cls) {
    LcClass out;
    size_t i = 0;
    while (i < cls.size() && cls[i] >= 'A' && cls[i] <= 'Z') out.letters += cls[i++];
    size_t digits = i;
    while (digits < cls.size() && std::isdigit(static_cast<unsigned char>(cls[digits])) && digits - i < 9) ++digits;
    if (digits > i) out.number = std::stol(cls.substr(i, digits - i));
    return out;
}

bool isFilipiniana(const LcClass& c) {
    // Matches PL 6050–6159, PR 9550 exactly, DS 650–689, and every KPM class whatever its number.
    return (c.letters == "PL" && c.number >= 6050 && c.number <= 6159) || (c.letters == "PR" && c.number == 9550) ||
           (c.letters == "DS" && c.number >= 650 && c.number <= 689) || c.letters == "KPM";
}

// "fiction" that is not the end of "nonfiction", or "novel".
bool soundsLikeFiction(const std::string& subjects) {
    // Each "fiction" is checked on its own: in "nonfiction | science fiction" the first is
    // preceded by "non" and skipped, and the second counts. A match within the first three
    // characters always counts.
    for (size_t at = subjects.find("fiction"); at != std::string::npos; at = subjects.find("fiction", at + 1))
        if (at < 3 || subjects.compare(at - 3, 3, "non") != 0) return true;
    return subjects.find("novel") != std::string::npos;
}

// Letters with no case here return nullptr, so shelfLocationFor falls through to the Dewey
// classes.
const char* lcSectionName(char letter) {
    switch (letter) {
        case 'A': return "General Works";
        case 'B': return "Philosophy & Religion";
        case 'C':
        case 'D':
        case 'E':
        case 'F': return "History";
        case 'G': return "Geography & Anthropology";
        case 'H': return "Social Sciences";
        case 'J': return "Political Science";
        case 'K': return "Law";
        case 'L': return "Education";
        case 'M': return "Music";
        case 'N': return "Fine Arts";
        case 'P': return "Language & Literature";
        case 'Q': return "Science";
        case 'R': return "Medicine";
        case 'S': return "Agriculture";
        case 'T': return "Technology";
        case 'U': return "Military Science";
        case 'V': return "Naval Science";
        case 'Z': return "Library Science";
        default: return nullptr;
    }
}

// Ten entries, indexed by the first Dewey digit 0–9.
const char* const kDeweySections[] = {
    "General Works", "Philosophy & Psychology", "Religion",   "Social Sciences",    "Language", "Science",
    "Technology",    "Arts & Recreation",       "Literature", "History & Geography"};

// The first four-digit year from 1500 to 2099 standing as a whole word ("c1998" does not count).
Json yearIn(const Json& publishDate) {
    auto date = textOf(publishDate);
    if (!date) return nullptr;
    // Outside answers can be megabytes long; a publication date is a short text.
    if (date->size() > 200) date->resize(200);
    // \b needs a non-word character on each side, so "March 1998" yields 1998, while the 1998 in
    // "c1998" is skipped.
    static const std::regex kYear(R"(\b[0-9]{4}\b)");
    for (auto it = std::sregex_iterator(date->begin(), date->end(), kYear); it != std::sregex_iterator(); ++it) {
        const int year = std::stoi(it->str());
        // Four-digit numbers outside 1500–2099 are skipped and the search goes on to the next one.
        if (year >= 1500 && year <= 2099) return year;
    }
    return nullptr;
}

Json wholeYear(const Json& v) {
    // Integers pass unchanged with no range check; a float counts only when whole and under 1e9 in
    // size, so 1998.0 gives 1998 and 1998.5 gives null.
    if (v.is_number_integer()) return v;
    if (v.is_number_float() && v.get<double>() == std::trunc(v.get<double>()) && std::fabs(v.get<double>()) < 1e9)
        return static_cast<int64_t>(v.get<double>());
    return nullptr;
}

// Raised out of the look-up cache when a request got no answer, so the result is not remembered.
struct UnansweredLookup {
    // Carries the result built so far, so isbnDetails can still return it after leaving the cache.
    Json result;
};

}  // namespace

// No check digit is verified: "978-0-13-110362-7" keeps its 13 digits and passes, and an X is kept
// wherever it stands.
std::optional<std::string> cleanIsbn(const std::string& typed) {
    std::string isbn;
    for (char c : typed)
        if ((c >= '0' && c <= '9') || c == 'X' || c == 'x') isbn += c;
    if (isbn.size() != 10 && isbn.size() != 13) return std::nullopt;
    return isbn;
}

std::optional<std::string> normalizeLcc(const std::string& input) {
    // For "QA-0076.00000000.B743 2008": group 1 is QA, 0* drops the leading zeros so group 2 is
    // 76, group 3 is 00000000, and group 4 is "B743 2008".
    static const std::regex kLcc(R"(([A-Z]{1,3})-?\s*0*([0-9]+)(?:\.([0-9]+))?(?:\s*\.?\s*([A-Z].*))?)");
    const std::string t = trim(input);
    // No LC call number is this long, and the pattern is not run over arbitrarily long outside text.
    if (t.size() > 64) return std::nullopt;
    std::smatch m;
    if (!std::regex_match(t, m, kLcc)) return std::nullopt;
    std::string decimal = m[3].str();
    while (!decimal.empty() && decimal.back() == '0') decimal.pop_back();
    std::string out = m[1].str() + m[2].str();
    if (!decimal.empty()) out += "." + decimal;
    const std::string cutter = trim(m[4].str());
    if (!cutter.empty()) out += " ." + cutter;
    return out;
}

Json callNumberFrom(const Json& lcc, const Json& ddc) {
    std::vector<std::string> normalised;
    if (lcc.is_array())
        for (const Json& entry : lcc)
            if (entry.is_string())
                if (auto n = normalizeLcc(entry.get<std::string>())) normalised.push_back(*n);
    // A space appears only when a cutter was added, so an LC number with a cutter wins over a bare
    // class such as "QA76".
    for (const std::string& n : normalised)
        if (n.find(' ') != std::string::npos) return n;
    if (!normalised.empty()) return normalised.front();
    if (ddc.is_array())
        for (const Json& entry : ddc)
            if (entry.is_string() && startsWithThreeDigits(entry.get_ref<const std::string&>())) return entry;
    return nullptr;
}

Json shelfLocationFor(const Json& doc) {
    std::vector<std::string> classes;
    if (const Json& lcc = member(doc, "lcc"); lcc.is_array())
        for (const Json& entry : lcc) {
            if (!entry.is_string()) continue;
            auto n = normalizeLcc(entry.get<std::string>());
            if (!n) continue;
            std::string compact;
            for (char c : *n)
                if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
            // Spaces are dropped so each class is one token: "QA76 .B743" becomes "QA76.B743".
            if (!compact.empty()) classes.push_back(compact);
        }
    std::string subjects;
    if (const Json& list = member(doc, "subject"); list.is_array()) {
        size_t taken = 0;
        for (const Json& s : list) {
            // Only the first six entries are joined; a non-string entry still uses up a place and
            // adds a separator.
            if (taken == 6) break;
            if (taken++ > 0) subjects += " | ";
            if (s.is_string()) subjects += s.get<std::string>();
        }
    }
    subjects = lower(subjects);
    auto has = [&](const char* word) { return subjects.find(word) != std::string::npos; };

    const bool noClass = classes.empty();
    // Subject words count toward Filipiniana only when there is no LC class; any class matching
    // isFilipiniana counts, not just the first.
    bool filipiniana = noClass && (has("philippine") || has("filipino") || has("tagalog"));
    for (const std::string& c : classes) filipiniana = filipiniana || isFilipiniana(lcClassOf(c));
    if (filipiniana) return "Filipiniana Section";

    const LcClass first = noClass ? LcClass{} : lcClassOf(classes.front());
    // A PZ class with number 5 or more goes to the Children's Section and PZ 0–4 to Fiction; a PZ
    // class with no number (-1) falls through to the rules below.
    if (first.letters == "PZ" && first.number >= 0) return first.number >= 5 ? "Children's Section" : "Fiction";
    if (noClass && (has("juvenile") || has("children"))) return "Children's Section";
    // Fiction words in the subjects count only when there is no class or the first class starts
    // with P.
    if ((noClass || classes.front()[0] == 'P') && soundsLikeFiction(subjects)) return "Fiction";
    if (!noClass)
        if (const char* name = lcSectionName(classes.front()[0]))
            return std::string(name) + " (" + classes.front()[0] + ")";
    if (const Json& ddc = member(doc, "ddc"); ddc.is_array())
        for (const Json& entry : ddc)
            if (entry.is_string() && startsWithThreeDigits(entry.get_ref<const std::string&>())) {
                // "823.914" has first digit 8 and gives "Literature (800s)".
                const int digit = entry.get_ref<const std::string&>()[0] - '0';
                return std::string(kDeweySections[digit]) + " (" + std::to_string(digit) + "00s)";
            }
    return nullptr;
}

Json coverUrl(const Json& coverId, const std::string& coversHost) {
    // Written as !(x > 0) so that NaN is refused along with zero and negatives.
    if (!coverId.is_number() || !(coverId.get<double>() > 0)) return nullptr;
    std::string host = coversHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    // Integer ids are printed as integers; only a float id goes through numberText.
    const std::string id = coverId.is_number_integer()    ? std::to_string(coverId.get<int64_t>())
                           : coverId.is_number_unsigned() ? std::to_string(coverId.get<uint64_t>())
                                                          : numberText(coverId.get<double>());
    return host + "/b/id/" + id + "-M.jpg";
}

Json isbnResult(const std::string& isbn, const Json& edition, const Json& doc, const std::string& coversHost) {
    const bool haveEdition = edition.is_object();
    const bool haveDoc = doc.is_object();
    if (!haveEdition && !haveDoc) return nullptr;

    // The edition title wins over the search title; a subtitle is taken only from the edition, and
    // is added even when the title came from the search document.
    Json title = orNull(textOf(member(edition, "title")));
    if (title.is_null()) title = orNull(textOf(member(doc, "title")));
    if (!title.is_null())
        if (auto subtitle = textOf(member(edition, "subtitle"))) title = title.get<std::string>() + ": " + *subtitle;

    std::string authors;
    if (const Json& names = member(doc, "author_name"); names.is_array()) {
        // At most three names are joined; a blank name still uses up one of the three places.
        size_t taken = 0;
        for (const Json& n : names) {
            if (taken == 3) break;
            ++taken;
            auto name = textOf(n);
            if (!name) continue;
            if (!authors.empty()) authors += ", ";
            authors += *name;
        }
    }
    // The edition's by_statement is used only when no author name could be read.
    Json author = authors.empty() ? orNull(textOf(member(edition, "by_statement"))) : Json(authors);

    Json publisher = orNull(firstText(member(edition, "publishers")));
    if (publisher.is_null()) publisher = orNull(firstText(member(doc, "publisher")));

    // Year comes from the edition's publish_date text first, then the search document's
    // first_publish_year.
    Json year = yearIn(member(edition, "publish_date"));
    if (year.is_null()) year = wholeYear(member(doc, "first_publish_year"));

    const Json& covers = member(edition, "covers");
    // A missing or empty edition covers list falls back to cover_i; a non-empty list whose first
    // id is unusable gives null, and cover_i is not tried.
    const Json cover = covers.is_array() && !covers.empty() ? coverUrl(covers.front(), coversHost)
                                                            : coverUrl(member(doc, "cover_i"), coversHost);

    // The edition's list wins whenever the key exists, even if its value is not an array, which
    // callNumberFrom then treats as empty.
    const Json& lcc =
        haveEdition && edition.contains("lc_classifications") ? edition["lc_classifications"] : member(doc, "lcc");
    const Json& ddc =
        haveEdition && edition.contains("dewey_decimal_class") ? edition["dewey_decimal_class"] : member(doc, "ddc");

    return Json{{"title", std::move(title)},
                {"author", std::move(author)},
                {"subject", orNull(firstText(member(doc, "subject")))},
                {"publisher", std::move(publisher)},
                {"year", std::move(year)},
                {"isbn", isbn},
                {"cover_url", cover},
                {"call_number", callNumberFrom(lcc, ddc)},
                {"shelf_location", shelfLocationFor(doc)}};
}

Json Catalogue::isbnDetails(const std::string& isbn) {
    OutsideClient& client = lib_.outside();
    const OutsideHosts& where = lib_.hosts();
    try {
        // Results are kept under "i:" plus the ISBN, so a repeated look-up of the same ISBN is
        // answered from the cache.
        return client.cache().remember("i:" + isbn, [&] {
            // Each failed request is simply missing data; only a request that got no answer at all
            // keeps the result out of the cache, so the look-up works again once the network is back.
            bool unanswered = false;
            auto ask = [&](const std::string& path, const OutsideClient::QueryPairs& query) -> Json {
                try {
                    return client.getJson(where.openLibrary, path, query);
                } catch (const OutsideError& e) {
                    // Only a transient failure marks the look-up unanswered; other failures just
                    // leave that record null.
                    unanswered = unanswered || e.transient();
                    return nullptr;
                }
            };
            // The two requests run one after the other, and either may come back null without
            // stopping the other.
            const Json edition = ask("/isbn/" + isbn + ".json", {});
            const Json search = ask("/search.json", {{"q", "isbn:" + isbn}, {"fields", kSearchFields}, {"limit", "1"}});
            const Json& docs = member(search, "docs");
            const Json doc =
                docs.is_array() && !docs.empty() && docs.front().is_object() ? docs.front() : Json(nullptr);
            // A non-object edition is passed as null; isbnResult returns null when the search
            // document is also missing.
            Json result = isbnResult(isbn, edition.is_object() ? edition : Json(nullptr), doc, where.covers);
            // Throwing takes the result out of remember without it being stored; the catch below
            // still returns it.
            if (unanswered) throw UnansweredLookup{result};
            return result;
        });
    } catch (const UnansweredLookup& partial) {
        return partial.result;
    }
}

Result Catalogue::lookupIsbn(Context& ctx) {
    const auto isbn = cleanIsbn(ctx.param("isbn"));
    // A malformed ISBN gets the same 404 as one with no details.
    if (!isbn) throw ApiError(404, kNoDetails);
    const Json result = ctx.unlocked([&] { return isbnDetails(*isbn); });
    if (result.is_null()) throw ApiError(404, kNoDetails);
    return Json{{"data", result}};
}

}  // namespace tomewright
