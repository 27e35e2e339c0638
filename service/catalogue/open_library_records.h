#pragma once
// Reading Open Library records into the library's own fields: call numbers in shelf form, the
// shelf section a title belongs to, and cover addresses. Shared by the ISBN look-up and the online
// e-book sources.
#include <optional>
#include <string>

#include "service/core/json.h"

namespace tomewright {

// Keeps 0-9, X and x; an ISBN is whatever remains when that is 10 or 13 characters long.
std::optional<std::string> cleanIsbn(const std::string& typed);

// An LC call number as Open Library writes it (QA-0076.00000000.B743 2008) in shelf form
// (QA76 .B743 2008); nullopt when the text is no LC call number.
std::optional<std::string> normalizeLcc(const std::string& text);

// The call number for a title from its LC and Dewey lists (JSON arrays; anything else counts as
// empty): an LC number with a cutter, else any LC number, else a Dewey number, else null.
Json callNumberFrom(const Json& lcc, const Json& ddc);

// The shelf section for an Open Library search document (null when none applies).
Json shelfLocationFor(const Json& searchDoc);

// The cover image address for an Open Library cover id, or null when the id is no number above 0.
Json coverUrl(const Json& coverId, const std::string& coversHost);

// The ISBN look-up result from the edition record and the first search document (either may be
// null); null when neither is there.
Json isbnResult(const std::string& isbn, const Json& edition, const Json& searchDoc, const std::string& coversHost);

}  // namespace tomewright
