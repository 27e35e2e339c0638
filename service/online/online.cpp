// The online search, imports of online titles and adding them to the holdings.
#include "service/online/online.h"

#include "service/core/values.h"
#include "service/ebooks/ebooks.h"
#include "service/net/outside_client.h"
#include "service/online/google_books.h"
#include "service/online/open_library.h"
#include "service/settings/settings_catalogue.h"

namespace tomewright {
namespace {

// User-facing messages: the first two go into the errors list of a search or into a validation
// error of an import, the others only into import validation errors.
const char* const kOpenLibraryDown = "Open Library is not responding. Check the internet connection.";
const char* const kGoogleDown = "Google Books is not responding. Check the internet connection.";
const char* const kNoFreeCopy = "This title has no free copy that can be read in the app.";
const char* const kGoogleNeedsServer = "Google Books needs the library server. Search Open Library instead.";

// A linear search of allMaterialTypes(); any type outside that list, including "", is rejected.
bool isMaterialType(const std::string& type) {
    for (const std::string& known : allMaterialTypes())
        if (known == type) return true;
    return false;
}

}  // namespace

Result OnlineSources::online(Context& ctx) {
    const std::string q = trim(ctx.query("q").value_or(""));
    // The trimmed query must be at least 2 by characterCount, so a single letter padded with
    // spaces is still refused.
    if (characterCount(q) < 2) throw ApiError::validation("q", "The q field must be at least 2 characters.");
    const std::string by = ctx.query("by").value_or("all");
    const std::string source = ctx.query("source").value_or("all");
    // Read once before the network calls, so the Google search and the google_enabled flag of the
    // answer agree.
    const bool google = lib_.googleBooks();

    Json found = Json::array(), others = Json::array(), errors = Json::array();
    // The outside requests run inside ctx.unlocked, so the service lock is not held while waiting
    // on the network.
    ctx.unlocked([&] {
        OutsideClient& client = lib_.outside();
        if (source == "all" || source == "openlibrary") {
            OpenLibraryClient openLibrary(client, lib_.hosts());
            try {
                found = openLibrary.search(q, by);
            } catch (const std::exception&) {
                // A failed Open Library search is reported in errors while the Google search still
                // runs, so the answer can hold results from one source and an error from the
                // other.
                errors.push_back(kOpenLibraryDown);
            }
            try {
                others = openLibrary.searchOthers(q, by);
            } catch (const std::exception&) {
                // The other results are extra; without them the search still answers.
            }
        }
        if (google && (source == "all" || source == "google")) {
            try {
                GoogleBooksClient::Found volumes = GoogleBooksClient(client, lib_.hosts()).search(q, by);
                // Fully readable Google volumes join the Open Library candidates in data, and
                // previews join the other results.
                for (Json& v : volumes.readable) found.push_back(std::move(v));
                for (Json& v : volumes.previews) others.push_back(std::move(v));
            } catch (const std::exception&) {
                errors.push_back(kGoogleDown);
            }
        }
    });

    // A title imported before carries its local id, holding flag and the library's own type.
    Ebooks ebooks(lib_);
    Json data = Json::array();
    for (Json candidate : found) {
        // Each entry is a copy, so dropping page_count here leaves the cached search result as it
        // was.
        candidate.erase("page_count");
        const Row local = ebooks.ebookBySource(text(candidate["source"]), text(candidate["external_id"]));
        // A title found locally carries its row id and holding flag; one not yet imported gets a
        // null id and is_holding false.
        candidate["ebook_id"] = local.is_null() ? Json(nullptr) : local["id"];
        candidate["is_holding"] = !local.is_null() && flag(local["is_holding"]);
        // The library's own non-empty material type replaces the guess made from the source's
        // subjects.
        if (!local.is_null() && !text(local["material_type"]).empty())
            candidate["material_type"] = local["material_type"];
        data.push_back(std::move(candidate));
    }
    return Json{{"data", std::move(data)},
                {"others", std::move(others)},
                {"errors", std::move(errors)},
                {"google_enabled", google}};
}

Row OnlineSources::importEbook(Context& ctx, const std::string& source, const std::string& externalId) {
    Ebooks ebooks(lib_);
    // An imported title is used as it is, except an Open Library title still without its count.
    auto settled = [&](const Row& row) {
        return !row.is_null() && (source != "openlibrary" || !text(row["page_count"]).empty());
    };
    if (Row row = ebooks.ebookBySource(source, externalId); settled(row)) return row;

    Json candidate;
    if (source == "openlibrary") {
        try {
            candidate = ctx.unlocked([&] { return OpenLibraryClient(lib_.outside(), lib_.hosts()).work(externalId); });
        } catch (const std::exception&) {
            throw ApiError::validation("external_id", kOpenLibraryDown);
        }
    } else if (source == "google" && lib_.googleBooks()) {
        try {
            candidate =
                ctx.unlocked([&] { return GoogleBooksClient(lib_.outside(), lib_.hosts()).volume(externalId); });
        } catch (const std::exception&) {
            throw ApiError::validation("external_id", kGoogleDown);
        }
    } else {
        // Both an unknown source and a Google import on a service without Google Books end here.
        throw ApiError::validation("external_id", kGoogleNeedsServer);
    }
    // A null candidate means the source answered but the title has no readable copy, unlike the
    // network failures above.
    if (candidate.is_null()) throw ApiError::validation("external_id", kNoFreeCopy);

    // Another request may have imported the same title while this one waited on the network; the
    // unique (source, external_id) pair keeps it to one row, which both then use.
    return db_->transaction([&] {
        const std::string now = calendar_.now();
        // Read again inside the transaction, because the row may have been created or completed
        // while the network call ran unlocked.
        Row row = ebooks.ebookBySource(source, externalId);
        if (settled(row)) return row;
        const Json pages = field(candidate, "page_count");
        // An existing row here is an Open Library row without a page count; the UPDATE fills a
        // call number only when the row has none and leaves material_type, is_holding and
        // preview_only untouched.
        if (!row.is_null()) {
            // Refreshed from the source; the library's own type, holding and lending stay.
            db_->run(
                "UPDATE ebooks SET title = ?, author = ?, subject = ?, year = ?, isbn = ?, publisher = ?, "
                "language = ?, cover_url = ?, ia_identifier = ?, page_count = ?, updated_at = ?, "
                "call_number = CASE WHEN call_number IS NULL OR call_number = '' THEN ? ELSE call_number END "
                "WHERE id = ?",
                {candidate["title"], candidate["author"], candidate["subject"], candidate["year"], candidate["isbn"],
                 candidate["publisher"], candidate["language"], candidate["cover_url"], candidate["ia_identifier"],
                 pages, now, candidate["call_number"], row["id"]});
        } else {
            // A new row always starts outside the holdings; preview_only is 1 only for a candidate
            // that sets it, which only the Google volume import does.
            db_->run(
                "INSERT INTO ebooks (source, external_id, title, author, subject, material_type, year, isbn, "
                "publisher, language, cover_url, call_number, ia_identifier, page_count, is_holding, "
                "preview_only, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?) "
                "ON CONFLICT (source, external_id) DO NOTHING",
                {source, externalId, candidate["title"], candidate["author"], candidate["subject"],
                 candidate["material_type"], candidate["year"], candidate["isbn"], candidate["publisher"],
                 candidate["language"], candidate["cover_url"], candidate["call_number"], candidate["ia_identifier"],
                 pages, flag(field(candidate, "preview_only")) ? 1 : 0, now, now});
        }
        // Read once more, so a row inserted by a concurrent request whose own INSERT was skipped
        // by ON CONFLICT is still returned.
        return ebooks.ebookBySource(source, externalId);
    });
}

Result OnlineSources::openOnline(Context& ctx) {
    const Row row = importEbook(ctx, text(field(ctx.body(), "source")), text(field(ctx.body(), "external_id")));
    Ebooks ebooks(lib_);
    return Json{{"data", ebooks.ebookRecord(ebooks.ebookRow(row["id"].get<int64_t>(), false))}};
}

Result OnlineSources::addHolding(Context& ctx) {
    const Json& body = ctx.body();
    const std::string type = text(field(body, "material_type"));
    // The type is checked before the import, so an invalid type never causes a network request or
    // a new row.
    if (!isMaterialType(type)) throw ApiError::validation("material_type", "The selected material type is invalid.");
    const Row row = importEbook(ctx, text(field(body, "source")), text(field(body, "external_id")));
    // Rejected after the import, so the preview-only row still exists and can be opened, but never
    // becomes a holding.
    if (flag(row["preview_only"]))
        throw ApiError(422, "Preview-only books show just some pages, so they can't be added to the eBook holdings.");

    const std::string callNumber = text(field(body, "call_number"));
    // A blank call number keeps the stored one, and added_by is set only the first time, so adding
    // a holding again keeps its original adder.
    db_->run(
        "UPDATE ebooks SET is_holding = 1, material_type = ?, "
        "call_number = CASE WHEN ? <> '' THEN ? ELSE call_number END, "
        "added_by = COALESCE(added_by, ?), updated_at = ? WHERE id = ?",
        {type, callNumber, callNumber, ctx.user["id"], calendar_.now(), row["id"]});
    Ebooks ebooks(lib_);
    return created(Json{{"data", ebooks.ebookRecord(ebooks.ebookRow(row["id"].get<int64_t>()))}});
}

}  // namespace tomewright
