// PDF uploads: a librarian's local documents become holdings that patrons borrow to read.
#include <climits>

#include "service/core/values.h"
#include "service/ebooks/ebooks.h"
#include "service/settings/settings_catalogue.h"
#include "service/store/library_store.h"

namespace tomewright {
namespace {

const char* const kNotPdf = "The file must be a PDF.";
const char* const kTooLarge = "The file may not be greater than 100 MB.";
const char* const kCutOff = "The file is incomplete or damaged. Upload it again.";

bool endsWithPdf(const std::string& name) { return name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".pdf"; }

bool isPdfType(const std::string& contentType) {
    // Media type without its parameters ("application/pdf; name=x").
    return lower(trim(contentType.substr(0, contentType.find(';')))) == "application/pdf";
}

// A PDF starts with its header and ends with its end-of-file marker. Readers allow a little
// slack at either end (up to 1 KB), so this does too; a file cut off in transfer lacks the marker.
bool hasPdfHeader(std::string_view bytes) { return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos; }
bool hasPdfEnd(std::string_view bytes) {
    const size_t tail = std::min<size_t>(bytes.size(), 1024);
    return bytes.substr(bytes.size() - tail).find("%%EOF") != std::string_view::npos;
}

bool isMaterialType(const std::string& type) {
    for (const std::string& known : allMaterialTypes())
        if (known == type) return true;
    return false;
}

}  // namespace

Result Ebooks::uploadEbook(Context& ctx) {
    static const MultipartForm kNoForm;
    const MultipartForm& form = ctx.form() ? *ctx.form() : kNoForm;
    auto value = [&](const char* name) {
        const std::string* v = form.fieldValue(name);
        return v ? trim(*v) : std::string();
    };
    auto optional = [&](const char* name) -> Json {
        std::string v = value(name);
        return v.empty() ? Json(nullptr) : Json(std::move(v));
    };

    const std::string title = value("title");
    if (title.empty()) throw ApiError::validation("title", "The title field is required.");
    const std::string type = value("material_type");
    if (!isMaterialType(type)) throw ApiError::validation("material_type", "The selected material type is invalid.");
    const UploadedFile* file = form.file("file");
    if (!file || !(isPdfType(file->contentType) || endsWithPdf(file->fileName)))
        throw ApiError::validation("file", kNotPdf);
    if (static_cast<int64_t>(file->bytes.size()) > kMaxEbookFileBytes) throw ApiError::validation("file", kTooLarge);
    // The name and type are only what the sender claims; the bytes must be a whole PDF too, or the
    // reader would fail on a title that looks fine in the catalogue.
    if (!hasPdfHeader(file->bytes)) throw ApiError::validation("file", kNotPdf);
    if (!hasPdfEnd(file->bytes)) throw ApiError::validation("file", kCutOff);

    // Licences: at least 1 (1 when not a number); loan days: 7 when not a number. Values that are
    // numbers keep the ranges a change must keep, so an upload cannot store a loan that ends
    // before it starts.
    int64_t licenses = 1;
    if (const std::string given = value("total_licenses"); !given.empty()) {
        licenses = std::max<int64_t>(1, wholeNumber(Json(given), 1));
        if (licenses > 1000) throw ApiError::validation("total_licenses", "Lend at least 1 copy.");
    }
    Json loanDays = nullptr;
    if (const std::string given = value("loan_days"); !given.empty()) {
        const int64_t days = wholeNumber(Json(given), 7);
        if (days < 1 || days > 90) throw ApiError::validation("loan_days", "Loan days must be between 1 and 90.");
        loanDays = days;
    }
    Json year = nullptr;
    if (auto n = parseNumber(value("year"))) year = numberValue(*n);

    const int64_t id = db_->transaction([&] {
        const std::string now = calendar_.now();
        const int64_t newId =
            db_->run(
                   "INSERT INTO ebooks (source, external_id, title, author, subject, material_type, year, "
                   "description, call_number, page_count, file_path, is_holding, added_by, created_at, updated_at, "
                   "preview_only, is_lendable, total_licenses, loan_days) "
                   "VALUES ('upload', NULL, ?, ?, ?, ?, ?, ?, ?, NULL, 'device', 1, ?, ?, ?, 0, 0, ?, ?)",
                   {title, optional("author"), optional("subject"), type, year, optional("description"),
                    optional("call_number"), ctx.user["id"], now, now, licenses, loanDays})
                .lastId;
        store::saveEbookFile(*db_, newId, file->bytes);
        return newId;
    });
    return created(Json{{"data", ebookRecord(ebookRow(id))}});
}

}  // namespace tomewright
