// The e-book row and record, the holdings list and the detail with the caller's own state.
#include <climits>

#include "service/core/values.h"
#include "service/ebooks/ebooks.h"
#include "service/ebooks/lending.h"
#include "service/reading/reading.h"
#include "service/router/paging.h"
#include "service/settings/settings_catalogue.h"

namespace tomewright {
namespace {

// The reads-this-month count beside every column; `?1` is the first of the month. The index on
// reading_sessions (ebook_id, created_at) makes it one range count per title.
const char* const kEbookWithReads =
    "SELECT e.*, (SELECT COUNT(*) FROM reading_sessions s WHERE s.ebook_id = e.id AND s.created_at >= ?1) "
    "AS reads_count FROM ebooks e WHERE e.id = ?2";

// A stored whole number (year, page count), null when empty or not a number.
Json storedNumber(const Json& v) {
    if (v.is_number_integer()) return v;
    if (v.is_null()) return nullptr;
    const int64_t n = wholeNumber(v, INT64_MIN);
    return n == INT64_MIN ? Json(nullptr) : Json(n);
}

Json storedText(const Json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return nullptr;
    return v;
}

bool isTabletOnly(const Json& materialType) {
    if (!materialType.is_string()) return false;
    for (const std::string& type : tabletOnlyTypes())
        if (type == materialType.get_ref<const std::string&>()) return true;
    return false;
}

}  // namespace

bool requiresLoan(const Row& ebook) {
    return text(field(ebook, "source")) == "upload" || flag(field(ebook, "is_lendable"));
}

Row Ebooks::ebookRow(int64_t id, bool withReads) {
    if (!withReads) return db_->get("SELECT * FROM ebooks WHERE id = ?", {id});
    return db_->get(kEbookWithReads, {calendar_.monthStart(), id});
}

Row Ebooks::loadEbook(const Context& ctx) {
    Row row = ebookRow(ctx.id());
    if (row.is_null()) throw ApiError::notFound();
    return row;
}

Row Ebooks::ebookBySource(const std::string& source, const std::string& externalId) {
    return db_->get("SELECT * FROM ebooks WHERE source = ? AND external_id = ?", {source, externalId});
}

Json Ebooks::ebookRecord(const Row& row) {
    const std::string source = text(field(row, "source"));
    const bool lent = requiresLoan(row);
    Json record = {
        {"id", field(row, "id")},
        {"kind", "ebook"},
        {"source", field(row, "source")},
        {"external_id", field(row, "external_id")},
    };
    for (const char* name : {"title", "author", "subject", "material_type"})
        record[name] = storedText(field(row, name));
    record["year"] = storedNumber(field(row, "year"));
    for (const char* name : {"isbn", "publisher", "language", "description", "cover_url", "call_number"})
        record[name] = storedText(field(row, name));
    record["is_holding"] = flag(field(row, "is_holding"));
    record["preview_only"] = flag(field(row, "preview_only"));
    record["is_lendable"] = flag(field(row, "is_lendable"));
    record["requires_loan"] = lent;
    record["total_licenses"] = wholeNumber(field(row, "total_licenses"), 1);
    record["loan_days"] = storedNumber(field(row, "loan_days"));
    if (lent) record["available_licenses"] = EbookLending(lib_).availableLicenses(row);
    record["tablet_only"] = isTabletOnly(field(row, "material_type"));

    const Json pages = storedNumber(field(row, "page_count"));
    if (source == "openlibrary") {
        record["read"] = {{"mode", "pages"}, {"ia", storedText(field(row, "ia_identifier"))}, {"page_count", pages}};
    } else if (source == "google") {
        std::string viewer = lib_.hosts().googleBooksViewer;
        while (!viewer.empty() && viewer.back() == '/') viewer.pop_back();
        record["read"] = {{"mode", "embed"},
                          {"embed_url", viewer + "/books?id=" + percentEncode(text(field(row, "external_id"))) +
                                            "&pg=PP1&output=embed"}};
    } else {
        // The reader asks for a signed link when it opens the file (GET /ebooks/:id/file).
        record["read"] = {{"mode", "pdf"}, {"file_url", ""}, {"page_count", pages}};
    }
    if (row.contains("reads_count")) record["reads_count"] = wholeNumber(row["reads_count"], 0);
    record["created_at"] = recordTimestamp(field(row, "created_at"));
    return record;
}

Result Ebooks::ebooks(Context& ctx) {
    const std::string q = trim(ctx.query("q").value_or(""));
    const std::string type = ctx.query("type").value_or("All");
    const std::string by = ctx.query("by").value_or("all");

    // Page over ids in title order and build records only for the page, so that the per-title
    // reads count runs for 48 titles, not for the whole holdings.
    Params params;
    std::string sql = "SELECT id FROM ebooks WHERE is_holding = 1";
    if (type != "All") {
        sql += " AND material_type = ?";
        params.push_back(type);
    }
    if (!q.empty()) {
        sql += " AND ";
        if (by == "title")
            sql += like({"title"}, q, params);
        else if (by == "author")
            sql += like({"author"}, q, params);
        else if (by == "subject")
            sql += like({"subject"}, q, params);
        else if (by == "call")
            sql += like({"call_number"}, q, params);
        else if (by == "isbn")
            sql += like({"isbn"}, q, params);
        else
            sql += like({"title", "author", "subject", "call_number", "isbn", "material_type", "publisher"}, q, params);
    }
    // Plain text order (capitals first); the id keeps equal titles in one order across pages.
    sql += " ORDER BY title, id";
    return paginate(*db_, sql, params, ctx, 48,
                    [this](const Row& row) { return ebookRecord(ebookRow(row["id"].get<int64_t>())); });
}

Result Ebooks::ebook(Context& ctx) {
    const Row row = loadEbook(ctx);
    Json me = Reading(lib_).readerState(ctx.user, row);
    me["lending"] = EbookLending(lib_).lendingStatus(ctx.user, row);
    return Json{{"data", ebookRecord(row)}, {"me", std::move(me)}};
}

}  // namespace tomewright
