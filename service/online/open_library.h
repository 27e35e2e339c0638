#pragma once
// Open Library and the Internet Archive as sources of free e-books: cleaning a user's query into
// a search expression, turning search documents into e-book candidates and other results, the
// material type a title suggests, page counts and page images. Nothing here touches the store;
// the client waits on the network, so callers run it without the service lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/core/json.h"
#include "service/net/outside_hosts.h"

namespace tomewright {

class OutsideClient;

// Work fields (readable titles and imports) and record fields (other results).
extern const char* const kWorkFields;
extern const char* const kRecordFields;

// Characters other than letters, digits (of any script), white space, apostrophes, periods and
// hyphens become spaces; runs of white space collapse; the ends are trimmed. So a user cannot
// write the search service's own query syntax.
std::string cleanQuery(std::string_view text);
// "title:(gardening) ebook_access:public": the field `by` names (none for all), the cleaned text,
// then the access clause.
std::string onlineQuery(const std::string& cleaned, const std::string& by, const std::string& accessClause);
// Filipiniana, Children's, Fiction or General from subject headings and language codes.
std::string guessMaterialType(const Json& subjects, const Json& languages);
// An e-book candidate from a search document, or null when it has no readable scan.
Json workRecord(const Json& doc, const OutsideHosts& hosts);
// A title found without a free readable copy.
Json otherRecord(const Json& doc, const OutsideHosts& hosts);
// The address of one page image of an Internet Archive item (page index from 0, width in pixels).
std::string pageImageUrl(const std::string& archiveHost, const std::string& identifier, int64_t page, int width);
// The letters OL, digits, the letter W.
bool isWorkId(const std::string& id);

// The calls to the outside services, with the service's look-up cache. Each raises OutsideError
// when a service cannot be reached or answers an error.
class OpenLibraryClient {
public:
    OpenLibraryClient(OutsideClient& client, const OutsideHosts& hosts) : client_(client), hosts_(hosts) {}

    Json search(const std::string& text, const std::string& by = "all", int limit = 24);        // candidates
    Json searchOthers(const std::string& text, const std::string& by = "all", int limit = 12);  // other results
    // One candidate with its `page_count` for an import, or null when the work has no free copy
    // that can be read page by page.
    Json work(const std::string& workId);
    // Page images of an item, or nullopt.
    std::optional<int64_t> pageCount(const std::string& identifier);
    // Whether the second page image loads as an image wider than 1 pixel within 10 seconds.
    bool probePageImage(const std::string& identifier);

private:
    Json searchDocs(const std::string& expression, const std::string& fields, std::optional<int> limit);

    OutsideClient& client_;
    const OutsideHosts& hosts_;
};

}  // namespace tomewright
