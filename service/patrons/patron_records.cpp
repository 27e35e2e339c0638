// Patron records: the list, the detail with loans, fines and card, registration with generated
// Control Numbers, editing and deletion, and who may manage whom. Staff accounts are rows of the
// same table and are kept here too, by the administrator only.
#include "service/patrons/patron_records.h"

#include "service/accounts/accounts.h"
#include "service/accounts/passwords.h"
#include "service/circulation/fines.h"
#include "service/circulation/loans.h"
#include "service/core/values.h"
#include "service/patrons/card_code.h"
#include "service/patrons/library_card.h"
#include "service/router/paging.h"

namespace tomewright {
namespace {

// Columns of a user record, without the password and with the photo reduced to a marker, so that
// lists do not carry every stored photo through memory.
const char* const kUserColumns =
    "users.id, users.library_number, users.name, users.category, users.role, users.email, users.phone, "
    "users.address, users.is_active, users.valid_until, users.created_at, "
    "CASE WHEN users.photo_path IS NOT NULL AND users.photo_path <> '' THEN '1' END AS photo_path";

// The number must be 1 to 32 characters of capital letters, digits and dashes. Callers upper-case
// it first, so typed lower-case letters pass.
bool validLibraryNumber(const std::string& number) {
    if (number.empty() || number.size() > 32) return false;
    for (char c : number)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Something@something.something, without white space or a second at sign anywhere.
bool validEmail(const std::string& email) {
    const size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    for (unsigned char c : email)
        if (std::isspace(c)) return false;
    const std::string domain = email.substr(at + 1);
    for (size_t i = 1; i + 1 < domain.size(); ++i)
        if (domain[i] == '.') return true;
    return false;
}

bool validCardDate(const std::string& value) {
    // The value is either a bare date (10 characters) or a date with a time (19 characters). Only
    // the date part is checked, and only it is stored.
    return (value.size() == 10 || value.size() == 19) && isValidDate(value.substr(0, 10));
}

bool hasText(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }

}  // namespace

void PatronRecords::ensureCanManage(const Row& actor, const Row& target, const std::string& role) {
    // A null target (when creating) counts as not staff. So a non-admin can neither touch a staff
    // account nor give a patron a staff role.
    const bool staffTarget = !target.is_null() && isStaff(target);
    if ((isStaffRole(role) || staffTarget) && field(actor, "role") != "admin")
        throw ApiError(403, "Only the library administrator can manage librarian accounts.");
}

PatronRecords::PatronFields PatronRecords::patronFields(const Json& body, const Row& existing, bool editingSelf) {
    const bool creating = existing.is_null();
    // An id of 0 stands for "no own row" in the `id <> ?` uniqueness checks.
    const int64_t existingId = creating ? 0 : existing["id"].get<int64_t>();
    // Fields missing from the body are not written when editing, so a partial update leaves the
    // other columns as they are.
    auto present = [&](const char* key) { return body.is_object() && body.contains(key); };
    PatronFields out;
    Json& cols = out.columns;

    // The name is required when creating; when it is sent on an edit, it still may not be blank.
    if (creating || present("name")) {
        const std::string name = text(field(body, "name"));
        if (name.empty()) throw ApiError::validation("name", "The name field is required.");
        ensureFits("name", name, 255);
        cols["name"] = name;
    }

    if (present("library_number")) {
        const std::string number = upper(text(body["library_number"]));
        if (!number.empty()) {  // blank keeps the number, or lets one be generated
            if (!validLibraryNumber(number))
                throw ApiError::validation("library_number", "Use letters, digits and dashes only.");
            // The card's own row is excluded, so saving a card with its unchanged number passes.
            if (!db_->get("SELECT 1 FROM users WHERE library_number = ? AND id <> ?", {number, existingId}).is_null())
                throw ApiError::validation("library_number", "That Control Number is already used by another card.");
            cols["library_number"] = number;
        }
    }

    if (present("category")) {
        cols["category"] = optionalText(body["category"]);
        ensureFits("category", cols["category"], 60);
    }

    if (present("valid_until")) {
        const std::string date = text(body["valid_until"]);
        if (date.empty()) {
            cols["valid_until"] = nullptr;  // a card that never expires
        } else {
            if (!validCardDate(date)) throw ApiError::validation("valid_until", "The card date is not valid.");
            cols["valid_until"] = date.substr(0, 10);
        }
    } else if (creating) {
        cols["valid_until"] = addMonthsToDate(calendar_.today(), static_cast<int>(LibraryCard(lib_).cardMonths()));
    }

    if (present("phone")) {
        cols["phone"] = optionalText(body["phone"]);
        ensureFits("phone", cols["phone"], 40);
    }

    if (present("address")) {
        Json address = optionalText(body["address"]);
        ensureFits("address", address, 255);
        cols["address"] = std::move(address);
    }

    if (present("email")) {
        Json email = optionalText(body["email"]);
        // Only a string is checked for format and uniqueness; any other value is written as it is.
        if (email.is_string()) {
            ensureFits("email", email, 255);
            if (!validEmail(email.get<std::string>()))
                throw ApiError::validation("email", "The email must be a valid email address.");
            if (!db_->get("SELECT 1 FROM users WHERE email = ? AND id <> ?", {email, existingId}).is_null())
                throw ApiError::validation("email", "The email has already been taken.");
        }
        cols["email"] = std::move(email);
    }

    // The role is the one sent, else the stored one when editing, else "patron" for a new record.
    const std::string role = present("role") ? text(body["role"])
                             : !creating     ? text(field(existing, "role"))
                                             : std::string("patron");
    if (role != "patron" && !isStaffRole(role)) throw ApiError::validation("role", "The selected role is invalid.");
    // One's own role and card switch stay as they are, so nobody locks themselves out.
    if (!editingSelf) {
        cols["role"] = role;
        if (present("is_active")) cols["is_active"] = flag(body["is_active"]) ? 1 : 0;
    }

    const std::string password = text(field(body, "password"));
    // A staff role needs a password when the account is created, or when the stored row has none,
    // such as a patron being promoted.
    if (isStaffRole(role) && (creating || !hasText(field(existing, "password"))) && password.empty())
        throw ApiError::validation("password", "Librarian accounts need a password (at least 8 characters).");
    if (!password.empty() && characterCount(password) < 8)
        throw ApiError::validation("password", "The password must be at least 8 characters.");
    if (auto problem = passwordProblem(password)) throw ApiError::validation("password", *problem);
    out.password = password;
    return out;
}

std::string PatronRecords::nextLibraryNumber() {
    // The stem is the trimmed, upper-cased prefix, the current four-digit year and "-". A stem
    // "LIB" + year + "-" with a last number of 00041 yields 00042.
    const std::string stem = upper(trim(settingText("library_number_prefix"))) + calendar_.today().substr(0, 4) + "-";
    // Numbers of this stem with a five-digit sequence; among them text order is number order.
    const std::string fiveDigits =
        "FROM users WHERE substr(library_number, 1, length(?1)) = ?1 AND length(library_number) = length(?1) + 5 "
        "AND substr(library_number, length(?1) + 1) GLOB '[0-9][0-9][0-9][0-9][0-9]'";
    Json last = db_->value("SELECT MAX(library_number) " + fiveDigits, {stem});
    // With no number yet under this stem, the sequence starts at 1.
    int64_t next = last.is_string() ? std::stoll(last.get<std::string>().substr(stem.size())) + 1 : 1;
    if (next > 99999) {
        // The sequence ran out at the top: take the lowest five-digit number still free.
        next = 1;
        // The numbers are walked in order until the first gap. With 00001, 00002 and 00004, next
        // goes 1, 2, 3, and the mismatch at 00004 leaves 3.
        for (const Row& row : db_->all("SELECT library_number " + fiveDigits + " ORDER BY library_number", {stem})) {
            if (std::stoll(row["library_number"].get<std::string>().substr(stem.size())) != next) break;
            ++next;
        }
    }
    return stem + zeroPad(next, 5);
}

Result PatronRecords::patrons(Context& ctx) {
    Params params;
    std::string where;
    auto addCondition = [&](const std::string& condition) {
        where += (where.empty() ? " WHERE " : " AND ") + condition;
    };

    // An empty role or "all" adds no filter, "staff" means librarian or admin, and any other value
    // must match exactly through a bound parameter.
    std::string role = trim(ctx.query("role").value_or(""));
    if (role.empty()) role = "all";
    if (role == "staff") {
        addCondition("users.role IN ('librarian', 'admin')");
    } else if (role != "all") {
        addCondition("users.role = ?");
        params.push_back(role);
    }
    // The role parameter is pushed before like() appends its own, so the parameters follow the
    // placeholders' order.
    if (const std::string q = trim(ctx.query("q").value_or("")); !q.empty())
        addCondition(like({"users.name", "users.library_number", "users.email"}, q, params));

    // active_loans_count counts the loans not yet returned. The id breaks ties between equal names
    // so the page order is stable.
    const std::string sql = std::string("SELECT ") + kUserColumns +
                            ", (SELECT COUNT(*) FROM loans l WHERE l.user_id = users.id AND l.returned_at IS NULL) "
                            "AS active_loans_count FROM users" +
                            where + " ORDER BY users.name COLLATE BINARY, users.id";
    Accounts accounts(lib_);
    // Pages hold 50 records, each shaped by userRecord.
    return paginate(*db_, sql, params, ctx, 50, [&](const Row& row) { return accounts.userRecord(row); });
}

Result PatronRecords::patron(Context& ctx) {
    const Row user = userRow(*db_, ctx.id());
    if (user.is_null()) throw ApiError::notFound();
    const int64_t id = user["id"].get<int64_t>();

    Loans loanRecords(lib_);
    Json loans = Json::array();
    for (const Row& row :
         db_->all(loanQuery() + " WHERE l.user_id = ? "
                                "ORDER BY CASE WHEN l.returned_at IS NULL THEN 0 ELSE 1 END, l.borrowed_at DESC, "
                                "l.id DESC LIMIT 50",
                  {id}))
        loans.push_back(loanRecords.loanRecord(row));
    Fines fines(lib_);
    const Json& photo = field(user, "photo_path");
    return Json{{"data", Accounts(lib_).userRecord(user, true)},
                {"loans", std::move(loans)},
                {"fines", fines.finesOf(id)},
                {"unpaid_fines", fines.unpaidFines(id)},
                {"card",
                 {{"qr", CardCodes(lib_).cardToken(user["library_number"].get<std::string>())},
                  {"photo", hasText(photo) ? photo : Json(nullptr)}}}};
}

// Runs the field checks; a new password is hashed outside the service lock, after which the
// actor and every check are read again, since other requests ran in between.
template <class Check>
PatronRecords::PatronFields PatronRecords::checkedWithPassword(Context& ctx, const Check& check) {
    // The first check runs against the session's actor; with no new password its result is used
    // directly.
    PatronFields fields = check(ctx.user);
    if (fields.password.empty()) return fields;
    const std::string hash = ctx.unlocked([&] { return hashPassword(fields.password); });
    // The actor is read again after hashing, and one deleted or deactivated in the meantime gets
    // 401.
    const Row actor = userRow(*db_, ctx.user["id"].get<int64_t>());
    if (actor.is_null() || !flag(actor["is_active"])) throw ApiError(401, "Unauthenticated.");
    // Every check runs again on the fresh actor and rows, and the hash is added only to this
    // result.
    fields = check(actor);
    fields.columns["password"] = hash;
    return fields;
}

Result PatronRecords::createPatron(Context& ctx) {
    auto check = [&](const Row& actor) {
        std::string role = text(field(ctx.body(), "role"));
        // A missing or empty role counts as "patron" for the permission check, matching
        // patronFields' default.
        ensureCanManage(actor, nullptr, role.empty() ? "patron" : role);
        return patronFields(ctx.body(), nullptr, false);
    };
    PatronFields fields = checkedWithPassword(ctx, check);

    Json& cols = fields.columns;
    const int64_t id = db_->transaction([&] {
        // A number is generated only when none was sent or the one sent was blank. It is made in
        // the same transaction as the insert that uses it.
        if (!cols.contains("library_number")) cols["library_number"] = nextLibraryNumber();
        if (!cols.contains("is_active")) cols["is_active"] = 1;
        const std::string now = calendar_.now();
        cols["created_at"] = now;
        cols["updated_at"] = now;
        std::string names, marks;
        Params params;
        // Column names come only from the keys patronFields set here, not from the request. Names
        // and values are added in the same loop, so the placeholders line up with the parameters.
        for (const auto& [column, value] : cols.items()) {
            names += (names.empty() ? "" : ", ") + column;
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(value);
        }
        return db_->run("INSERT INTO users (" + names + ") VALUES (" + marks + ")", params).lastId;
    });
    return created(Json{{"data", Accounts(lib_).userRecord(userRow(*db_, id))}});
}

Result PatronRecords::updatePatron(Context& ctx) {
    const int64_t id = ctx.id();
    const int64_t actorId = ctx.user["id"].get<int64_t>();
    auto check = [&](const Row& actor) {
        const Row account = userRow(*db_, id);
        if (account.is_null()) throw ApiError::notFound();
        const Json& role = field(ctx.body(), "role");
        // Permission is judged on the role sent, if the body has one, otherwise on the account's
        // current role.
        ensureCanManage(actor, account, ctx.body().contains("role") ? text(role) : text(account["role"]));
        // editingSelf is true when the target is the actor, which keeps one's own role and card
        // switch unchanged.
        return patronFields(ctx.body(), account, id == actorId);
    };
    PatronFields fields = checkedWithPassword(ctx, check);

    const Json& cols = fields.columns;
    // With nothing to write, no UPDATE runs and updated_at stays as it was; the record is still
    // returned.
    if (!cols.empty()) {
        std::string assignments;
        Params params;
        for (const auto& [column, value] : cols.items()) {
            // Each assignment ends in ", ", and updated_at completes the list.
            assignments += column + " = ?, ";
            params.push_back(value);
        }
        params.push_back(calendar_.now());
        params.push_back(id);
        db_->run("UPDATE users SET " + assignments + "updated_at = ? WHERE id = ?", params);
    }
    return Json{{"data", Accounts(lib_).userRecord(userRow(*db_, id))}};
}

Result PatronRecords::deletePatron(Context& ctx) {
    const Row account = db_->get("SELECT id, name FROM users WHERE id = ?", {ctx.id()});
    if (account.is_null()) throw ApiError::notFound();
    const std::string name = account["name"].get<std::string>();
    // The actor's own account can never be deleted here.
    if (account["id"] == ctx.user["id"]) throw ApiError::validation("patron", "You can't delete your own account.");
    // Any loan row, returned or not, keeps the record.
    if (!db_->get("SELECT 1 FROM loans WHERE user_id = ? LIMIT 1", {account["id"]}).is_null())
        throw ApiError::validation("patron", name +
                                                 " has borrowing history, so the record is kept. Turn off "
                                                 "\u201CCard is active\u201D instead.");
    db_->run("DELETE FROM users WHERE id = ?", {account["id"]});
    return Json{{"message", name + " was deleted."}};
}

}  // namespace tomewright
