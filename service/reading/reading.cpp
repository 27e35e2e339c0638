// Opening an e-book, the page reached, bookmarks and the saved shelf.
#include "service/reading/reading.h"

#include "service/core/values.h"
#include "service/ebooks/ebooks.h"
#include "service/ebooks/lending.h"

namespace tomewright {
namespace {

// A page from the body: a whole number (a fraction is cut) of 0 or more.
int64_t pageFrom(const Json& body) {
    // -1 is the fallback handed to wholeNumber; it lies below 0, so a page that cannot be read is
    // refused by the same check as a negative one.
    const int64_t page = wholeNumber(field(body, "page"), -1);
    if (page < 0) throw ApiError::validation("page", "The page field is required.");
    return page;
}

}  // namespace

Json Reading::bookmarksOf(const Json& userId, const Json& ebookId) {
    Json pages = Json::array();
    for (const Row& row :
         db_->all("SELECT page FROM bookmarks WHERE user_id = ? AND ebook_id = ? ORDER BY page", {userId, ebookId}))
        pages.push_back(row["page"]);
    return pages;
}

Json Reading::readerState(const Row& user, const Row& ebook) {
    const Json& userId = field(user, "id");
    const Json& ebookId = field(ebook, "id");
    // With no progress row, `progress` is null, and `page` and `last_opened_at` both come back
    // null instead of 0.
    const Row progress = db_->get(
        "SELECT page, last_opened_at FROM reading_progress WHERE user_id = ? AND ebook_id = ?", {userId, ebookId});
    // The title counts as saved only when a shelf_items row exists for this user and e-book.
    const bool saved =
        !db_->value("SELECT 1 FROM shelf_items WHERE user_id = ? AND ebook_id = ?", {userId, ebookId}).is_null();
    return Json{{"saved", saved},
                {"page", progress.is_null() ? Json(nullptr) : Json(wholeNumber(progress["page"], 0))},
                {"last_opened_at", progress.is_null() ? Json(nullptr) : recordTimestamp(progress["last_opened_at"])},
                {"bookmarks", bookmarksOf(userId, ebookId)}};
}

Result Reading::openEbook(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    // Access is checked after loading, so an unknown e-book fails inside loadEbook before the
    // borrowing rule is asked.
    if (!EbookLending(lib_).canRead(ctx.user, ebook)) throw ApiError(403, "Borrow this eBook first to read it.");
    const Json& userId = ctx.user["id"];
    const Json& ebookId = ebook["id"];
    // The page is read before the writes below, so the answer reports the page as it stood before
    // this opening. On a first opening there is no row and wholeNumber gives 0.
    const Json before =
        db_->value("SELECT page FROM reading_progress WHERE user_id = ? AND ebook_id = ?", {userId, ebookId});
    // Every successful open counts, reopening and retrying included.
    db_->transaction([&] {
        const std::string now = calendar_.now();
        db_->run("INSERT INTO reading_sessions (user_id, ebook_id, created_at, updated_at) VALUES (?, ?, ?, ?)",
                 {userId, ebookId, now, now});
        // On a first opening the row starts at page 0; afterwards only the timestamps change and
        // the saved page is kept.
        db_->run(
            "INSERT INTO reading_progress (user_id, ebook_id, page, last_opened_at, created_at, updated_at) "
            "VALUES (?1, ?2, 0, ?3, ?3, ?3) ON CONFLICT (user_id, ebook_id) "
            "DO UPDATE SET last_opened_at = excluded.last_opened_at, updated_at = excluded.updated_at",
            {userId, ebookId, now});
    });
    return Json{{"page", wholeNumber(before, 0)}, {"bookmarks", bookmarksOf(userId, ebookId)}};
}

Result Reading::saveProgress(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    const int64_t page = pageFrom(ctx.body());
    const std::string now = calendar_.now();
    // The upsert overwrites the page whatever it was, so a lower page replaces a higher one: page
    // 40 then page 12 leaves 12.
    db_->run(
        "INSERT INTO reading_progress (user_id, ebook_id, page, last_opened_at, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?4, ?4) ON CONFLICT (user_id, ebook_id) DO UPDATE SET page = excluded.page, "
        "last_opened_at = excluded.last_opened_at, updated_at = excluded.updated_at",
        {ctx.user["id"], ebook["id"], page, now});
    return Json{{"ok", true}};
}

Result Reading::toggleBookmark(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    const int64_t page = pageFrom(ctx.body());
    const Json& userId = ctx.user["id"];
    const Json& ebookId = ebook["id"];
    // The delete decides the toggle. If page 7 was bookmarked, one row goes, `removed` is true and
    // the answer says bookmarked false. Otherwise nothing is deleted and the page is inserted.
    const bool removed =
        db_->run("DELETE FROM bookmarks WHERE user_id = ? AND ebook_id = ? AND page = ?", {userId, ebookId, page})
            .changes > 0;
    if (!removed) {
        const std::string now = calendar_.now();
        db_->run("INSERT INTO bookmarks (user_id, ebook_id, page, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                 {userId, ebookId, page, now, now});
    }
    // The list is read after the change, so it already includes or omits the toggled page.
    return Json{{"bookmarked", !removed}, {"bookmarks", bookmarksOf(userId, ebookId)}};
}

Result Reading::toggleShelf(Context& ctx) {
    const Row ebook = Ebooks(lib_).loadEbook(ctx);
    const Json& userId = ctx.user["id"];
    const Json& ebookId = ebook["id"];
    // Same toggle as bookmarks: a deleted row means the title was saved and now is not; no deleted
    // row means it is inserted.
    const bool removed =
        db_->run("DELETE FROM shelf_items WHERE user_id = ? AND ebook_id = ?", {userId, ebookId}).changes > 0;
    if (!removed) {
        const std::string now = calendar_.now();
        db_->run("INSERT INTO shelf_items (user_id, ebook_id, created_at, updated_at) VALUES (?, ?, ?, ?)",
                 {userId, ebookId, now, now});
    }
    return Json{{"saved", !removed}};
}

}  // namespace tomewright
