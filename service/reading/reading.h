#pragma once
// Reading state per user and e-book: each opening counted as a reading session, the page reached,
// bookmarked pages and the saved shelf; and the patron's shelf overview, which gathers it with
// print loans, reservations, fines, e-book loans and waitlist places.
#include <cstdint>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class Reading : public Area {
public:
    using Area::Area;

    // The user's bookmarked pages of a title, ascending.
    Json bookmarksOf(const Json& userId, const Json& ebookId);
    // The user's own state of a title for its detail: `saved`, `page` (null when never opened),
    // `last_opened_at` and `bookmarks`.
    Json readerState(const Row& user, const Row& ebook);

    Result openEbook(Context& ctx);
    Result saveProgress(Context& ctx);
    Result toggleBookmark(Context& ctx);
    Result toggleShelf(Context& ctx);
    Result shelf(Context& ctx);
};

void registerReadingRoutes(Registry& registry);

}  // namespace tomewright
