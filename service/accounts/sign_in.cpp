// Signing in with a Control Number (or a card code), tokens, the user record and demo cards.
#include <openssl/rand.h>

#include "service/accounts/password_hash.h"
#include "service/core/values.h"
#include "service/router/local_backend.h"

#include "service/accounts/tokens.h"

namespace tomewright {

Json LocalBackend::userRes(const Row& user, bool withLoanCount) {
    const int64_t id = user["id"].get<int64_t>();
    const Json& created = field(user, "created_at");
    std::string year = created.is_string() && created.get_ref<const std::string&>().size() >= 4
                           ? created.get_ref<const std::string&>().substr(0, 4)
                           : calendar_.today().substr(0, 4);
    const Json& photo = field(user, "photo_path");
    Json record = {
        {"id", id},
        {"library_number", user["library_number"]},
        {"name", user["name"]},
        {"category", field(user, "category")},
        {"role", user["role"]},
        {"email", field(user, "email")},
        {"phone", field(user, "phone")},
        {"address", field(user, "address")},
        {"card_id", "LIB-" + year + "-" + zeroPad(id, 3)},
        {"is_active", flag(field(user, "is_active"))},
        {"valid_until", recordDate(field(user, "valid_until"))},
        {"card_status", cardStatus(user)},
        {"has_photo", photo.is_string() && !photo.get_ref<const std::string&>().empty()},
    };
    if (withLoanCount || user.contains("active_loans_count")) {
        record["active_loans_count"] =
            user.contains("active_loans_count") && !withLoanCount
                ? wholeNumber(user["active_loans_count"], 0)
                : db_->value("SELECT COUNT(*) FROM loans WHERE user_id = ? AND returned_at IS NULL", {id})
                      .get<int64_t>();
    }
    record["created_at"] = recordTimestamp(created);
    return record;
}

std::string LocalBackend::issueToken(int64_t userId, const std::string& deviceName) {
    // 160 random bits in lower-case hexadecimal.
    unsigned char bytes[20];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No secure random source is available.");
    static const char* hex = "0123456789abcdef";
    std::string random;
    for (unsigned char b : bytes) {
        random += hex[b >> 4];
        random += hex[b & 15];
    }
    std::string token = "local." + std::to_string(userId) + "." + random;
    const std::string now = calendar_.now();
    db_->run("INSERT INTO personal_access_tokens (tokenable_type, tokenable_id, name, token, abilities, last_used_at, "
             "expires_at, created_at, updated_at) VALUES ('App\\Models\\User', ?, ?, ?, NULL, NULL, NULL, ?, ?)",
             {userId, deviceName, tokenDigest(token), now, now});
    return token;
}

Result LocalBackend::login(Context& ctx) {
    const std::string number = numberFrom(text(field(ctx.body(), "library_number")), "library_number");
    if (number.empty()) throw ApiError::validation("library_number", "Enter your Control Number.");
    Row user = db_->get("SELECT * FROM users WHERE library_number = ?", {number});
    if (user.is_null())
        throw ApiError::validation("library_number", "Control Number not found. Ask the librarian to register your card.");
    if (!flag(user["is_active"]))
        throw ApiError::validation("library_number", "This library card is inactive. Please see the librarian.");

    const int64_t userId = user["id"].get<int64_t>();
    if (isStaff(user)) {
        const std::string password = text(field(ctx.body(), "password"));
        if (password.empty())
            throw ApiError(422, Json{{"password_required", true}, {"message", "Enter the librarian password."}});
        const Json& hash = field(user, "password");
        const std::string stored = hash.is_string() ? hash.get<std::string>() : std::string();
        bool matches = ctx.unlocked([&] { return verifyPassword(password, stored); });
        if (!matches) throw ApiError::validation("password", "Incorrect password.");
        // The account may have changed while the password was checked.
        user = db_->get("SELECT * FROM users WHERE id = ?", {userId});
        if (user.is_null() || !flag(user["is_active"]))
            throw ApiError::validation("library_number", "This library card is inactive. Please see the librarian.");
    }
    const std::string token = issueToken(userId, text(field(ctx.body(), "device_name")));
    return Json{{"token", token}, {"user", userRes(user)}};
}

Result LocalBackend::demoCards(Context&) {
    Json cards = Json::array();
    auto add = [&](const std::vector<Row>& rows) {
        for (const Row& r : rows)
            cards.push_back(Json{{"library_number", r["library_number"]},
                                 {"name", r["name"]},
                                 {"role", r["role"]},
                                 {"category", r["category"]}});
    };
    add(db_->all("SELECT library_number, name, role, category FROM users "
                 "WHERE role = 'patron' AND is_active IN (1, '1', 'true') ORDER BY id LIMIT 6"));
    add(db_->all("SELECT library_number, name, role, category FROM users "
                 "WHERE role IN ('librarian', 'admin') AND is_active IN (1, '1', 'true') ORDER BY id"));
    return Json{{"demo", true}, {"data", std::move(cards)}};
}

Result LocalBackend::me(Context& ctx) { return Json{{"data", userRes(ctx.user)}}; }

Result LocalBackend::logout(Context& ctx) {
    std::string_view token = std::string_view(ctx.request.authorization).substr(7);
    db_->run("DELETE FROM personal_access_tokens WHERE token = ?", {tokenDigest(token)});
    return Json{{"ok", true}};
}

}  // namespace tomewright
