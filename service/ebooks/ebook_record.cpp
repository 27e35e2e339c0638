// The e-book record (kind "ebook"): stored columns, the rules derived from them and how the reader
// opens the title.
#include "service/ebooks/ebook_record.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "service/core/values.h"

namespace tomewright {
namespace {

// Records whose stored material_type equals one of these texts exactly, case included, get
// tablet_only true; any other type, empty included, gets false.
const std::array<const char*, 3> kTabletOnlyTypes = {"Local History", "Ordinances", "Clippings"};

// Empty stored texts answer null, as the record's fields are "text or null".
Json textOrNull(const Json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return nullptr;
    return v;
}

// Null and empty text both give null; any other value goes through wholeNumber with a fallback of
// 0, so a value that does not read as a number becomes 0, not null.
Json wholeOrNull(const Json& v) {
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) return nullptr;
    return wholeNumber(v, 0);
}

// Keeps only the unreserved bytes (ASCII letters, digits, '-', '_', '.', '~') and writes every
// other byte as '%' plus two uppercase hex digits, high nibble first: a space (0x20) gives c >> 4
// = 2 and c & 15 = 0, so "%20".
std::string percentEncoded(const std::string& s) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Built once and returned by reference. The enclosing query must alias the ebooks table as e, and
// the single ? binds the earliest created_at that still counts as a read.
const std::string& EbookRecords::readsSinceSql() {
    static const std::string sql =
        "(SELECT COUNT(*) FROM reading_sessions s WHERE s.ebook_id = e.id AND s.created_at >= ?) AS reads_count";
    return sql;
}

// total is floored at 1, so a stored 0 or an unreadable count still lends one copy. used adds open
// loans to offers whose expires_at is still after now (?1 is the id, ?2 the moment). With 3
// licences, 2 open loans and 1 live offer the result is 0; a used count above total also gives 0,
// never a negative.
int64_t EbookRecords::availableLicenses(const Row& row) {
    const int64_t total = std::max<int64_t>(1, wholeNumber(field(row, "total_licenses"), 1));
    const int64_t id = wholeNumber(field(row, "id"), 0);
    const int64_t used =
        db_->value(
               "SELECT (SELECT COUNT(*) FROM ebook_loans WHERE ebook_id = ?1 AND returned_at IS NULL) + "
               "(SELECT COUNT(*) FROM ebook_waitlist WHERE ebook_id = ?1 AND notified_at IS NOT NULL "
               " AND expires_at > ?2)",
               {id, calendar_.now()})
            .get<int64_t>();
    return std::max<int64_t>(0, total - used);
}

Json EbookRecords::ebookRecord(const Row& row) {
    const std::string source = text(field(row, "source"));
    const std::string materialType = text(field(row, "material_type"));
    // An upload always needs a loan, whatever is_lendable says; any other source needs one only
    // when is_lendable is set.
    const bool requiresLoan = source == "upload" || flag(field(row, "is_lendable"));

    // read tells the reader how to open the title. openlibrary gives page mode with its ia
    // identifier. google gives an embed URL built on the configured Google Books host with the
    // external id percent-encoded. Every other source gets pdf mode with file_url left empty,
    // since the signed file link comes from the separate file link route.
    Json read;
    if (source == "openlibrary")
        read = Json{{"mode", "pages"},
                    {"ia", textOrNull(field(row, "ia_identifier"))},
                    {"page_count", wholeOrNull(field(row, "page_count"))}};
    else if (source == "google")
        read = Json{{"mode", "embed"},
                    {"embed_url", lib_.hosts().googleBooks + "/books?id=" +
                                      percentEncoded(text(field(row, "external_id"))) + "&pg=PP1&output=embed"}};
    else
        read = Json{{"mode", "pdf"}, {"file_url", ""}, {"page_count", wholeOrNull(field(row, "page_count"))}};

    // id, source and external_id are copied as stored, without the empty-to-null rule the text
    // fields below get.
    Json record = {{"id", field(row, "id")},
                   {"kind", "ebook"},
                   {"source", field(row, "source")},
                   {"external_id", field(row, "external_id")}};
    for (const char* name : {"title", "author", "subject", "material_type"})
        record[name] = textOrNull(field(row, name));
    record["year"] = wholeOrNull(field(row, "year"));
    for (const char* name : {"isbn", "publisher", "language", "description", "cover_url", "call_number"})
        record[name] = textOrNull(field(row, name));
    record["is_holding"] = flag(field(row, "is_holding"));
    record["preview_only"] = flag(field(row, "preview_only"));
    record["is_lendable"] = flag(field(row, "is_lendable"));
    record["requires_loan"] = requiresLoan;
    // Same floor of 1 as availableLicenses, so the record and the free count agree on the total.
    record["total_licenses"] = std::max<int64_t>(1, wholeNumber(field(row, "total_licenses"), 1));
    record["loan_days"] = wholeOrNull(field(row, "loan_days"));
    // Present only on titles that need a loan, and it costs one extra query per record, which
    // matters for long lists.
    if (requiresLoan) record["available_licenses"] = availableLicenses(row);
    record["tablet_only"] =
        std::find(kTabletOnlyTypes.begin(), kTabletOnlyTypes.end(), materialType) != kTabletOnlyTypes.end();
    record["read"] = std::move(read);
    // Only rows selected with readsSinceSql carry reads_count, so records from other queries leave
    // the key out entirely rather than showing 0.
    if (row.is_object() && row.contains("reads_count")) record["reads_count"] = wholeNumber(row["reads_count"], 0);
    record["created_at"] = recordTimestamp(field(row, "created_at"));
    return record;
}

}  // namespace tomewright
