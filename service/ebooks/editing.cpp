// Changing and deleting e-books, the page count the reader reports, and the file link.
#include "service/accounts/accounts.h"
#include "service/core/values.h"
#include "service/ebooks/ebook_files.h"
#include "service/ebooks/ebooks.h"
#include "service/ebooks/lending.h"
#include "service/settings/settings_catalogue.h"

namespace tomewright {
namespace {

const char* const kTitleRequired = "The title field is required.";
const char* const kBadMaterialType = "The selected material type is invalid.";
const char* const kLendOne = "Lend at least 1 copy.";
const char* const kLoanDaysRange = "Loan days must be between 1 and 90.";
const char* const kPreviewOnly =
    "Preview-only books show just some pages, so they can't be added to the eBook holdings.";

bool isMaterialType(const std::string& type) {
    for (const std::string& known : allMaterialTypes())
        if (known == type) return true;
    return false;
}

// "Taken as a number": empty gives null, a number its value, anything else null.
Json numberOrNull(const Json& v) {
    const std::string t = text(v);
    if (t.empty()) return nullptr;
    auto n = parseNumber(t);
    return n ? numberValue(*n) : Json(nullptr);
}

}  // namespace

Result Ebooks::updateEbook(Context& ctx) {
    const Row row = loadEbook(ctx);
    const int64_t id = row["id"].get<int64_t>();
    const Json& body = ctx.body();
    auto has = [&](const char* key) { return body.is_object() && body.contains(key); };

    // Checked in this order; the first bad key refuses the whole change.
    std::vector<std::pair<const char*, Json>> changes;
    if (has("title")) {
        std::string title = text(body["title"]);
        if (title.empty()) throw ApiError::validation("title", kTitleRequired);
        changes.emplace_back("title", title);
    }
    for (const char* key : {"author", "subject", "call_number", "description"})
        if (has(key)) changes.emplace_back(key, optionalText(body[key]));
    if (has("material_type")) {
        std::string type = text(body["material_type"]);
        if (!isMaterialType(type)) throw ApiError::validation("material_type", kBadMaterialType);
        changes.emplace_back("material_type", type);
    }
    for (const char* key : {"year", "page_count"})
        if (has(key)) changes.emplace_back(key, numberOrNull(body[key]));
    for (const char* key : {"is_holding", "is_lendable"})
        if (has(key)) changes.emplace_back(key, flag(body[key]) ? 1 : 0);
    // A title the source shows only in part can never be a holding, whichever way it is asked.
    if (has("is_holding") && flag(body["is_holding"]) && flag(row["preview_only"]))
        throw ApiError::validation("is_holding", kPreviewOnly);
    if (has("total_licenses")) {
        const int64_t total = wholeNumber(body["total_licenses"], 0);
        if (total < 1 || total > 1000) throw ApiError::validation("total_licenses", kLendOne);
        changes.emplace_back("total_licenses", total);
    }
    if (has("loan_days")) {
        if (text(body["loan_days"]).empty()) {
            changes.emplace_back("loan_days", nullptr);
        } else {
            const int64_t days = wholeNumber(body["loan_days"], 0);
            if (days < 1 || days > 90) throw ApiError::validation("loan_days", kLoanDaysRange);
            changes.emplace_back("loan_days", days);
        }
    }

    db_->transaction([&] {
        if (!changes.empty()) {
            // Column names come from the fixed list above, never from the request.
            std::string sql = "UPDATE ebooks SET ";
            Params params;
            for (const auto& [column, value] : changes) {
                sql += std::string(column) + " = ?, ";
                params.push_back(value);
            }
            sql += "updated_at = ? WHERE id = ?";
            params.push_back(calendar_.now());
            params.push_back(id);
            db_->run(sql, params);
        }
        // More licences, or a title made lendable again, may free copies for waiting patrons now.
        EbookLending(lib_).offerNext(id);
    });
    return Json{{"data", ebookRecord(ebookRow(id))}};
}

Result Ebooks::deleteEbook(Context& ctx) {
    const Row row = loadEbook(ctx);
    const int64_t id = row["id"].get<int64_t>();
    if (text(row["source"]) == "upload") {
        // The file has no foreign key, so it goes explicitly; reading and lending rows cascade.
        db_->transaction([&] {
            db_->run("DELETE FROM ebook_files WHERE ebook_id = ?", {id});
            db_->run("DELETE FROM ebooks WHERE id = ?", {id});
        });
    } else {
        db_->run("UPDATE ebooks SET is_holding = 0, updated_at = ? WHERE id = ?", {calendar_.now(), id});
    }
    return Json{{"ok", true}};
}

Result Ebooks::fileLink(Context& ctx) {
    const Row row = loadEbook(ctx);
    if (text(row["source"]) != "upload") throw ApiError(404, "This eBook has no file.");
    if (!EbookLending(lib_).canRead(ctx.user, row)) throw ApiError(403, "Borrow this eBook first to read it.");
    const int64_t id = row["id"].get<int64_t>();
    // A title whose file row is missing gets the empty link; the reader then reports its error.
    const bool stored = !db_->value("SELECT 1 FROM ebook_files WHERE ebook_id = ?", {id}).is_null();
    const std::string url = stored ? lib_.fileLinkBase() + EbookFiles(lib_).signedLink(id) : std::string();
    return Json{{"url", url}, {"expires_in", EbookFiles::kLinkSeconds}};
}

Result Ebooks::pageCount(Context& ctx) {
    const Row row = loadEbook(ctx);
    const int64_t count = wholeNumber(field(ctx.body(), "page_count"), 0);
    if (text(row["source"]) == "upload" && count > 0 && wholeNumber(row["page_count"], 0) != count)
        db_->run("UPDATE ebooks SET page_count = ? WHERE id = ?", {count, row["id"]});
    return Json{{"ok", true}};
}

}  // namespace tomewright
