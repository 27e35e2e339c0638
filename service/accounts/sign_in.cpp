// Signing in with a Control Number (or a card code), tokens, the user record and demo cards.
#include "service/accounts/accounts.h"
#include "service/accounts/passwords.h"
#include "service/accounts/sign_in_throttle.h"
#include "service/core/crypto.h"
#include "service/core/values.h"
#include "service/patrons/card_code.h"

namespace tomewright {
namespace {

// Every failed token check gives this same answer, so a caller cannot tell which step refused the
// token.
const char* const kUnauthenticated = "Unauthenticated.";

}  // namespace

bool isStaffRole(std::string_view role) { return role == "librarian" || role == "admin"; }

// A missing or non-string role counts as not staff.
bool isStaff(const Row& user) {
    const Json& role = field(user, "role");
    return role.is_string() && isStaffRole(role.get_ref<const std::string&>());
}

Row userRow(Database& db, int64_t id) { return db.get("SELECT * FROM users WHERE id = ?", {id}); }

// Accepts only "Bearer local.<digits>.<rest>". For "Bearer local.42.ab…", the user id is 42. The
// digest of the whole token must be stored for that same user, and the user must be active.
Row Accounts::authenticate(const std::string& authorization) {
    static const std::string bearer = "Bearer ";
    if (authorization.compare(0, bearer.size(), bearer) != 0) throw ApiError(401, kUnauthenticated);
    std::string_view token = std::string_view(authorization).substr(bearer.size());
    // "local." + the user id digits + "." + the random part
    if (token.substr(0, 6) != "local.") throw ApiError(401, kUnauthenticated);
    // A dot at position 6 means there are no digits. A dot at the end means the random part is
    // empty.
    size_t dot = token.find('.', 6);
    if (dot == std::string_view::npos || dot == 6 || dot + 1 >= token.size()) throw ApiError(401, kUnauthenticated);
    std::string_view digits = token.substr(6, dot - 6);
    // At most 18 digits keeps userId * 10 + digit inside int64_t, whose largest value has 19
    // digits.
    if (digits.size() > 18) throw ApiError(401, kUnauthenticated);
    int64_t userId = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') throw ApiError(401, kUnauthenticated);
        userId = userId * 10 + (c - '0');
    }
    Json owner = db_->value("SELECT tokenable_id FROM personal_access_tokens WHERE token = ?", {sha256Hex(token)});
    // A stored token belonging to another user is refused, even though its digest was found.
    if (!owner.is_number_integer() || owner.get<int64_t>() != userId) throw ApiError(401, kUnauthenticated);
    Row user = userRow(*db_, userId);
    if (user.is_null() || !flag(user["is_active"])) throw ApiError(401, kUnauthenticated);
    return user;
}

// Public routes skip sign-in entirely. User routes need any active user, Librarian routes accept
// both staff roles, and Admin routes accept only "admin".
void Accounts::authorize(Context& ctx, Access access) {
    if (access == Access::Public) return;
    ctx.user = authenticate(ctx.request.authorization);
    if (access == Access::Librarian && !isStaff(ctx.user)) throw ApiError(403, "Only librarians can do this.");
    if (access == Access::Admin && ctx.user["role"] != "admin")
        throw ApiError(403, "Only the library administrator can do this.");
}

// The card id takes its year from the first four characters of created_at, or from today when
// those are missing. With id 7, the id part becomes "007".
Json Accounts::userRecord(const Row& user, bool withLoanCount) {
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
        {"card_status", CardCodes(lib_).cardStatus(user)},
        {"has_photo", photo.is_string() && !photo.get_ref<const std::string&>().empty()},
    };
    // With withLoanCount set, the open loans are always counted afresh. Otherwise the row's own
    // active_loans_count is used.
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

// The plain token is returned only here. The table keeps its SHA-256 digest, and the user id
// inside the token lets authenticate check the owner.
std::string Accounts::issueToken(int64_t userId, const std::string& deviceName) {
    // 160 random bits in lower-case hexadecimal.
    std::string token = "local." + std::to_string(userId) + "." + randomHex(20);
    const std::string now = calendar_.now();
    db_->run(
        "INSERT INTO personal_access_tokens (tokenable_type, tokenable_id, name, token, abilities, last_used_at, "
        "expires_at, created_at, updated_at) VALUES ('App\\Models\\User', ?, ?, ?, NULL, NULL, NULL, ?, ?)",
        {userId, deviceName, sha256Hex(token), now, now});
    return token;
}

Result Accounts::login(Context& ctx) {
    // Failed tries are counted per client address and per staff account; past a few, each next
    // try waits a growing while (answered 429 with Retry-After), so passwords cannot be guessed
    // at speed and a flood does not keep bcrypt busy.
    SignInThrottle& throttle = lib_.state<SignInThrottle>();
    const long long nowMs = calendar_.millis();
    const std::string& address = ctx.request.clientAddress;
    // Without a client address there is no address key, so only the staff account throttle
    // applies.
    const std::string addressKey = address.empty() ? "" : "address:" + address;
    auto waitIfThrottled = [&](const std::string& key, long long maxWaitSeconds) {
        if (key.empty()) return;
        const long long wait = throttle.waitSeconds(key, nowMs, maxWaitSeconds);
        if (wait == 0) return;
        throw ApiError(429, "Too many failed sign-ins. Try again in " + std::to_string(wait) +
                                (wait == 1 ? " second." : " seconds."))
            .withHeader("Retry-After", std::to_string(wait));
    };
    auto countFailure = [&](const std::string& accountKey) {
        for (const std::string& key : {addressKey, accountKey})
            if (!key.empty()) throttle.failed(key, nowMs);
    };
    // The address is checked before the number is looked up, so a throttled client learns nothing
    // further.
    waitIfThrottled(addressKey, SignInThrottle::kMaxAddressWaitSeconds);

    const std::string number = CardCodes(lib_).numberFrom(text(field(ctx.body(), "library_number")), "library_number");
    if (number.empty()) throw ApiError::validation("library_number", "Enter your Control Number.");
    Row user = db_->get("SELECT * FROM users WHERE library_number = ?", {number});
    // An unknown number counts only against the address, because there is no account to charge.
    if (user.is_null()) {
        countFailure("");
        throw ApiError::validation("library_number",
                                   "Control Number not found. Ask the librarian to register your card.");
    }
    // An inactive card is refused without counting as a failed try.
    if (!flag(user["is_active"]))
        throw ApiError::validation("library_number", "This library card is inactive. Please see the librarian.");

    const std::string deviceName = text(field(ctx.body(), "device_name"));
    ensureFits("device_name", deviceName, 100);

    const int64_t userId = user["id"].get<int64_t>();
    // Only staff give a password. Patrons sign in with their number alone.
    if (isStaff(user)) {
        const std::string accountKey = "account:" + std::to_string(userId);
        waitIfThrottled(accountKey, SignInThrottle::kMaxAccountWaitSeconds);
        const std::string password = text(field(ctx.body(), "password"));
        // The password_required flag tells the client that this account needs a password, not that
        // one was wrong.
        if (password.empty())
            throw ApiError(422, Json{{"password_required", true}, {"message", "Enter the librarian password."}});
        const Json& hash = field(user, "password");
        const std::string stored = hash.is_string() ? hash.get<std::string>() : std::string();
        // The slow bcrypt check runs through ctx.unlocked, which is why the user row is read again
        // afterwards.
        bool matches = ctx.unlocked([&] { return verifyPassword(password, stored); });
        if (!matches) {
            // A wrong password counts against both the address and the account.
            countFailure(accountKey);
            throw ApiError::validation("password", "Incorrect password.");
        }
        throttle.succeeded(accountKey);
        // The account may have changed while the password was checked.
        user = userRow(*db_, userId);
        if (user.is_null() || !flag(user["is_active"]))
            throw ApiError::validation("library_number", "This library card is inactive. Please see the librarian.");
    }
    // Any successful sign-in clears the address's count. A staff sign-in has already cleared the
    // account's count.
    if (!addressKey.empty()) throttle.succeeded(addressKey);
    const std::string token = issueToken(userId, deviceName);
    return Json{{"token", token}, {"user", userRecord(user)}};
}

// Lists up to six active patrons, then every active staff member, each group in id order.
// is_active is matched in its integer, text and word forms.
Result Accounts::demoCards(Context&) {
    Json cards = Json::array();
    auto add = [&](const std::vector<Row>& rows) {
        for (const Row& r : rows)
            cards.push_back(Json{{"library_number", r["library_number"]},
                                 {"name", r["name"]},
                                 {"role", r["role"]},
                                 {"category", r["category"]}});
    };
    add(
        db_->all("SELECT library_number, name, role, category FROM users "
                 "WHERE role = 'patron' AND is_active IN (1, '1', 'true') ORDER BY id LIMIT 6"));
    add(
        db_->all("SELECT library_number, name, role, category FROM users "
                 "WHERE role IN ('librarian', 'admin') AND is_active IN (1, '1', 'true') ORDER BY id"));
    return Json{{"demo", true}, {"data", std::move(cards)}};
}

Result Accounts::me(Context& ctx) { return Json{{"data", userRecord(ctx.user)}}; }

Result Accounts::logout(Context& ctx) {
    // Skips the seven characters of "Bearer ". Only the presented token is deleted, so the user's
    // other devices stay signed in.
    std::string_view token = std::string_view(ctx.request.authorization).substr(7);
    db_->run("DELETE FROM personal_access_tokens WHERE token = ?", {sha256Hex(token)});
    return Json{{"ok", true}};
}

}  // namespace tomewright
