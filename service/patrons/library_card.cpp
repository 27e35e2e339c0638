// The library card: the borrowing gate, the card answer, renewal and the card photo.
#include <openssl/evp.h>

#include <cmath>

#include "service/core/values.h"
#include "service/router/local_backend.h"

namespace tomewright {
namespace {

constexpr size_t kMaxPhotoBytes = 2'097'152;
const char* const kNotAnImage = "The photo must be an image.";

// "2026-10-24" as "Oct 24, 2026".
std::string shortDate(const std::string& date) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!isValidDate(date)) return date;
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    return std::string(months[month - 1]) + " " + std::to_string(day) + ", " + date.substr(0, 4);
}

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(len));
    return out;
}

// The media type without parameters, lower-cased; empty unless it is an image type that can stand
// in a data URL as it is.
std::string imageType(const std::string& contentType) {
    const std::string type = lower(trim(contentType.substr(0, contentType.find(';'))));
    if (type.rfind("image/", 0) != 0) return "";
    for (char c : type.substr(6))
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("!#$&^_.+-").find(c) == std::string_view::npos)
            return "";
    return type;
}

}  // namespace

void LocalBackend::ensureCardCanBorrow(const Row& user, const std::string& fieldName) {
    const std::string name = text(field(user, "name"));
    const double owed = unpaidFines(user["id"].get<int64_t>());
    // Compared in whole cents: sums of decimal amounts are not exact in binary.
    if (std::llround(owed * 100) > std::llround(setting("max_unpaid_fine", 100) * 100))
        throw ApiError::validation(fieldName, name + " has " + money(owed) +
                                                  " in unpaid fines. Please settle them at the desk before borrowing.");
    const std::string status = cardStatus(user);
    if (status == "inactive")
        throw ApiError::validation(fieldName, name + "'s library card is inactive. Please see the librarian.");
    if (status == "expired")
        throw ApiError::validation(fieldName, name + "'s library card expired on " +
                                                  shortDate(text(user["valid_until"]).substr(0, 10)) +
                                                  ". Please renew it at the desk.");
}

int64_t LocalBackend::cardMonths() {
    const double months = setting("card_valid_months", 12);
    return std::fabs(months) < 1e6 ? static_cast<int64_t>(std::trunc(months)) : 12;
}

Json LocalBackend::card(const Row& user) {
    const Json& photo = field(user, "photo_path");
    return Json{{"data", userRes(user)},
                {"qr", cardToken(text(field(user, "library_number")))},
                {"status", cardStatus(user)},
                {"valid_until", recordDate(field(user, "valid_until"))},
                {"photo", photo.is_string() && !photo.get_ref<const std::string&>().empty() ? photo : Json(nullptr)},
                {"library_name", meta("library_name", "Vellamar Municipal Library")},
                {"library_location", meta("library_location", "Vellamar, Orvanda")}};
}

Row LocalBackend::patronRow(int64_t id) {
    Row row = db_->get("SELECT * FROM users WHERE id = ?", {id});
    if (row.is_null()) throw ApiError::notFound();
    return row;
}

Result LocalBackend::card(Context& ctx) { return card(ctx.user); }

Result LocalBackend::renewCard(Context& ctx) {
    const Row row = patronRow(ctx.id());
    const std::string today = calendar_.today();
    // A card still valid runs on from its last day; an expired or undated one starts again today.
    std::string base = today;
    const std::string until = text(field(row, "valid_until")).substr(0, 10);
    if (isValidDate(until) && until >= today) base = until;
    db_->run("UPDATE users SET valid_until = ?, updated_at = ? WHERE id = ?",
             {addMonthsToDate(base, static_cast<int>(cardMonths())), calendar_.now(), row["id"]});
    return card(patronRow(row["id"].get<int64_t>()));
}

Result LocalBackend::setCardPhoto(Context& ctx) {
    const Row row = patronRow(ctx.id());
    const MultipartForm* form = ctx.form();
    const UploadedFile* file = form ? form->file("photo") : nullptr;
    const std::string type = file ? imageType(file->contentType) : "";
    if (type.empty()) throw ApiError::validation("photo", kNotAnImage);
    if (file->bytes.size() > kMaxPhotoBytes)
        throw ApiError::validation("photo", "The photo may not be bigger than 2 MB.");
    db_->run("UPDATE users SET photo_path = ?, updated_at = ? WHERE id = ?",
             {"data:" + type + ";base64," + base64(file->bytes), calendar_.now(), row["id"]});
    return card(patronRow(row["id"].get<int64_t>()));
}

Result LocalBackend::removeCardPhoto(Context& ctx) {
    const Row row = patronRow(ctx.id());
    db_->run("UPDATE users SET photo_path = NULL, updated_at = ? WHERE id = ?", {calendar_.now(), row["id"]});
    return card(patronRow(row["id"].get<int64_t>()));
}

}  // namespace tomewright
