// The library card: the borrowing gate, the card answer, renewal and the card photo.
#include "service/patrons/library_card.h"

#include <cmath>

#include "service/accounts/accounts.h"
#include "service/circulation/fines.h"
#include "service/core/crypto.h"
#include "service/core/values.h"
#include "service/patrons/card_code.h"

namespace tomewright {
namespace {

// This is 2 × 1024 × 1024 bytes, the "2 MB" in the message. It is measured on the raw upload,
// before base64 makes it about a third larger.
constexpr size_t kMaxPhotoBytes = 2'097'152;
const char* const kNotAnImage = "The photo must be an image.";

// The media type without parameters, lower-cased; empty unless it is an image type that can stand
// in a data URL as it is.
std::string imageType(const std::string& contentType) {
    // Parameters are cut at the first ';' and the rest is trimmed and lower-cased, so "Image/PNG;
    // x=y" becomes "image/png".
    const std::string type = lower(trim(contentType.substr(0, contentType.find(';'))));
    if (type.rfind("image/", 0) != 0) return "";
    // Only letters, digits and these marks may follow "image/", so the stored data URL cannot gain
    // a ';' or ',' from the upload's header.
    for (char c : type.substr(6))
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("!#$&^_.+-").find(c) == std::string_view::npos)
            return "";
    return type;
}

}  // namespace

void LibraryCard::ensureCardCanBorrow(const Row& user, const std::string& fieldName) {
    const std::string name = text(field(user, "name"));
    // Fines are checked before the card status, so a borrower with both problems gets the fines
    // message.
    Fines fines(lib_);
    const double owed = fines.unpaidFines(user["id"].get<int64_t>());
    // Compared in whole cents: sums of decimal amounts are not exact in binary.
    if (std::llround(owed * 100) > std::llround(setting("max_unpaid_fine") * 100))
        throw ApiError::validation(fieldName, name + " has " + fines.money(owed) +
                                                  " in unpaid fines. Please settle them at the desk before borrowing.");
    const std::string status = CardCodes(lib_).cardStatus(user);
    if (status == "inactive")
        throw ApiError::validation(fieldName, name + "'s library card is inactive. Please see the librarian.");
    if (status == "expired")
        throw ApiError::validation(fieldName, name + "'s library card expired on " +
                                                  monthDayYearText(text(user["valid_until"]).substr(0, 10)) +
                                                  ". Please renew it at the desk.");
}

int64_t LibraryCard::cardMonths() {
    const double months = setting("card_valid_months");
    // The setting is truncated toward zero, so 12.9 gives 12. A magnitude of a million or more, or
    // NaN (which fails the comparison), falls back to 12.
    return std::fabs(months) < 1e6 ? static_cast<int64_t>(std::trunc(months)) : 12;
}

Json LibraryCard::cardAnswer(const Row& user) {
    const Json& photo = field(user, "photo_path");
    CardCodes codes(lib_);
    return Json{{"data", Accounts(lib_).userRecord(user)},
                {"qr", codes.cardToken(text(field(user, "library_number")))},
                {"status", codes.cardStatus(user)},
                {"valid_until", recordDate(field(user, "valid_until"))},
                {"photo", photo.is_string() && !photo.get_ref<const std::string&>().empty() ? photo : Json(nullptr)},
                {"library_name", settingText("library_name")},
                {"library_location", settingText("library_location")}};
}

Row LibraryCard::patronRow(int64_t id) {
    Row row = userRow(*db_, id);
    if (row.is_null()) throw ApiError::notFound();
    return row;
}

Result LibraryCard::card(Context& ctx) { return cardAnswer(ctx.user); }

Result LibraryCard::renewCard(Context& ctx) {
    const Row row = patronRow(ctx.id());
    const std::string today = calendar_.today();
    // A card still valid runs on from its last day; an expired or undated one starts again today.
    std::string base = today;
    const std::string until = text(field(row, "valid_until")).substr(0, 10);
    // isValidDate rejects an empty or malformed stored date, so such a card also starts again
    // today.
    if (isValidDate(until) && until >= today) base = until;
    db_->run("UPDATE users SET valid_until = ?, updated_at = ? WHERE id = ?",
             {addMonthsToDate(base, static_cast<int>(cardMonths())), calendar_.now(), row["id"]});
    // The row is read again so the answer carries the new valid_until.
    return cardAnswer(patronRow(row["id"].get<int64_t>()));
}

Result LibraryCard::setCardPhoto(Context& ctx) {
    const Row row = patronRow(ctx.id());
    const MultipartForm* form = ctx.form();
    const UploadedFile* file = form ? form->file("photo") : nullptr;
    // A missing form, a missing file and a non-image type all give the same message.
    const std::string type = file ? imageType(file->contentType) : "";
    if (type.empty()) throw ApiError::validation("photo", kNotAnImage);
    // The size is checked only after the type is accepted, so `file` is known not to be null here.
    if (file->bytes.size() > kMaxPhotoBytes)
        throw ApiError::validation("photo", "The photo may not be bigger than 2 MB.");
    db_->run("UPDATE users SET photo_path = ?, updated_at = ? WHERE id = ?",
             {"data:" + type + ";base64," + base64(file->bytes), calendar_.now(), row["id"]});
    return cardAnswer(patronRow(row["id"].get<int64_t>()));
}

Result LibraryCard::removeCardPhoto(Context& ctx) {
    const Row row = patronRow(ctx.id());
    // NULL, not an empty string, is written; cardAnswer sends null for either.
    db_->run("UPDATE users SET photo_path = NULL, updated_at = ? WHERE id = ?", {calendar_.now(), row["id"]});
    return cardAnswer(patronRow(row["id"].get<int64_t>()));
}

}  // namespace tomewright
