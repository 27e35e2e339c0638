// Signing in with a Control Number or card code, tokens, the user record and demo cards.
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

class SignInTest : public ServiceTest {};

TEST_F(SignInTest, RefusalsCarryTheirTextsAndFields) {
    const std::string patron = number(3);
    service->db().run("UPDATE users SET is_active = 0 WHERE id = 4");
    const std::string inactive = number(4);
    struct Case {
        Json body;
        std::string message;
        std::string field;
    };
    const std::vector<Case> cases = {
        {{{"library_number", ""}}, "Enter your Control Number.", "library_number"},
        {Json::object(), "Enter your Control Number.", "library_number"},
        {{{"library_number", nullptr}}, "Enter your Control Number.", "library_number"},
        {{{"library_number", "   "}}, "Enter your Control Number.", "library_number"},
        {{{"library_number", "VELM1999-99999"}},
         "Control Number not found. Ask the librarian to register your card.",
         "library_number"},
        {{{"library_number", inactive}}, "This library card is inactive. Please see the librarian.", "library_number"},
        {{{"library_number", inactive + "." + CardCodes(service->library()).cardSignature(inactive)}},
         "This library card is inactive. Please see the librarian.",
         "library_number"},
        {{{"library_number", "."}},
         "This library card QR is not valid. Please ask the librarian for a new card.",
         "library_number"},
        {{{"library_number", patron + ".AAAAAAAAAAAAAAAA"}},
         "This library card QR is not valid. Please ask the librarian for a new card.",
         "library_number"},
        {{{"library_number", kLibrarian}, {"password", "wrong"}}, "Incorrect password.", "password"},
    };
    for (const auto& c : cases) expectRefusal(call("POST", "/login", c.body), 422, c.message, c.field);
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM personal_access_tokens"), 0);
}

TEST_F(SignInTest, StaffWithoutPasswordAreAskedForOne) {
    for (const Json& password : {Json(nullptr), Json(""), Json("   ")}) {
        Answer a = call("POST", "/login", {{"library_number", kAdmin}, {"password", password}});
        EXPECT_EQ(a.status, 422);
        EXPECT_EQ(a.body, (Json{{"password_required", true}, {"message", "Enter the librarian password."}}));
    }
}

TEST_F(SignInTest, NumbersAndCardCodesSignIn) {
    const std::string patron = number(3);
    std::string lowerPatron = patron;
    for (char& c : lowerPatron) c = static_cast<char>(std::tolower(c));
    std::string code = CardCodes(service->library()).cardToken(patron);
    std::string lowerCode = code;
    for (char& c : lowerCode) c = static_cast<char>(std::tolower(c));
    struct Case {
        Json body;
        int64_t userId;
    };
    const std::vector<Case> cases = {
        {{{"library_number", "  " + lowerPatron + " "}}, 3},
        {{{"library_number", code}}, 3},
        {{{"library_number", lowerCode}}, 3},  // the whole code is upper-cased before checking
        {{{"library_number", patron}, {"password", "ignored for patrons"}}, 3},
        {{{"library_number", kLibrarian}, {"password", std::string("  ") + kLibrarianPassword + "  "}}, 2},
        {{{"library_number", kAdmin}, {"password", kAdminPassword}, {"device_name", "Desk 1"}}, 1},
    };
    for (const auto& c : cases) {
        Answer a = call("POST", "/login", c.body);
        ASSERT_EQ(a.status, 200) << c.body.dump() << a.body.dump();
        EXPECT_EQ(a.body["user"]["id"], c.userId);
        EXPECT_FALSE(a.body["user"].contains("active_loans_count"));
        const std::string token = a.body["token"];
        EXPECT_EQ(token.rfind("local." + std::to_string(c.userId) + ".", 0), 0u) << token;
        EXPECT_GE(token.size(), std::string("local.1.").size() + 32);
        EXPECT_EQ(call("GET", "/me", {}, token).body["data"]["id"], c.userId);
    }
    Row stored = service->db().get("SELECT * FROM personal_access_tokens WHERE name = 'Desk 1'");
    ASSERT_FALSE(stored.is_null());
    EXPECT_EQ(stored["tokenable_type"], "App\\Models\\User");
    EXPECT_EQ(stored["tokenable_id"], 1);
    EXPECT_EQ(stored["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(stored["created_at"], "2026-11-05 10:00:00");
    EXPECT_TRUE(stored["expires_at"].is_null());
}

TEST_F(SignInTest, ExpiredCardsStillSignIn) {
    service->db().run("UPDATE users SET valid_until = '2026-11-04' WHERE id = 3");
    Answer a = call("POST", "/login", {{"library_number", number(3)}});
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body["user"]["card_status"], "expired");
}

TEST_F(SignInTest, LogoutRevokesOnlyThatToken) {
    const std::string first = signIn(number(3));
    const std::string second = signIn(number(3));
    EXPECT_EQ(call("POST", "/logout", {}, first).body, (Json{{"ok", true}}));
    expectRefusal(call("GET", "/me", {}, first), 401, "Unauthenticated.");
    EXPECT_EQ(call("GET", "/me", {}, second).status, 200);
}

TEST_F(SignInTest, DeactivatedOrDeletedUsersLoseTheirTokens) {
    const std::string token = signIn(number(5));
    service->db().run("UPDATE users SET is_active = 0 WHERE id = 5");
    expectRefusal(call("GET", "/me", {}, token), 401, "Unauthenticated.");
    service->db().run("UPDATE users SET is_active = 1 WHERE id = 5");
    EXPECT_EQ(call("GET", "/me", {}, token).status, 200);
}

TEST_F(SignInTest, PasswordsAreComparedWhole) {
    // The C library stops at a NUL; the password must not be cut short there.
    const std::string withNul = std::string(kAdminPassword) + std::string("\0garbage", 8);
    expectRefusal(call("POST", "/login", {{"library_number", kAdmin}, {"password", withNul}}), 422,
                  "Incorrect password.", "password");
    // Texts far beyond any password are a mismatch, not a failure.
    expectRefusal(call("POST", "/login", {{"library_number", kAdmin}, {"password", std::string(600, 'p')}}), 422,
                  "Incorrect password.", "password");
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM personal_access_tokens"), 0);
}

TEST_F(SignInTest, DeviceNamesHaveALimit) {
    expectRefusal(call("POST", "/login", {{"library_number", number(3)}, {"device_name", std::string(101, 'd')}}), 422,
                  "The device name may not be longer than 100 characters.", "device_name");
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM personal_access_tokens"), 0);
    EXPECT_EQ(call("POST", "/login", {{"library_number", number(3)}, {"device_name", std::string(100, 'd')}}).status,
              200);
}

// Sign-ins from one address, through the same service the HTTP front calls.
class SignInThrottleTest : public ServiceTest {
protected:
    Answer attempt(const std::string& address, const std::string& number, const std::string& password) {
        Request request;
        request.method = "POST";
        request.path = "/login";
        request.body = {{"library_number", number}, {"password", password}};
        request.clientAddress = address;
        return service->respond(request);
    }
    static std::string retryAfter(const Answer& a) {
        for (const auto& [name, value] : a.headers)
            if (name == "Retry-After") return value;
        return "";
    }
};

TEST_F(SignInThrottleTest, WrongPasswordsWaitLongerAndLongerThenTheRightOneWorks) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("10.0.0.7", kAdmin, "guess").status, 422) << i;
    Answer blocked = attempt("10.0.0.7", kAdmin, kAdminPassword);  // even the right password waits
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.body["message"], "Too many failed sign-ins. Try again in 1 second.");
    EXPECT_EQ(retryAfter(blocked), "1");

    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(attempt("10.0.0.7", kAdmin, "guess").status, 422);  // the sixth failure
    Answer longer = attempt("10.0.0.7", kAdmin, "guess");
    EXPECT_EQ(longer.status, 429);
    EXPECT_EQ(retryAfter(longer), "2");

    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(attempt("10.0.0.7", kAdmin, kAdminPassword).status, 200);
    // Success clears the count.
    EXPECT_EQ(attempt("10.0.0.7", kAdmin, "guess").status, 422);
    EXPECT_EQ(attempt("10.0.0.7", kAdmin, "guess").status, 422);
}

TEST_F(SignInThrottleTest, AnAccountUnderAttackFromManyAddressesWaitsAtMostAMinute) {
    for (int i = 0, failures = 0; failures < 12; ++i) {
        Answer a = attempt("10.1.0." + std::to_string(i), kLibrarian, "guess");
        if (a.status == 429)
            clock->advance(std::chrono::seconds(std::stoi(retryAfter(a))));
        else
            ++failures;
    }
    Answer blocked = attempt("10.2.0.1", kLibrarian, kLibrarianPassword);
    ASSERT_EQ(blocked.status, 429);
    EXPECT_LE(std::stoi(retryAfter(blocked)), 60);
    // Other accounts and patrons from other addresses are not held up.
    EXPECT_EQ(attempt("10.2.0.1", kAdmin, kAdminPassword).status, 200);
    EXPECT_EQ(attempt("10.2.0.2", number(3), "").status, 200);
    clock->advance(std::chrono::seconds(60));
    EXPECT_EQ(attempt("10.2.0.1", kLibrarian, kLibrarianPassword).status, 200);
}

TEST_F(SignInThrottleTest, UnknownNumbersCountAgainstTheAddress) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("10.3.0.1", "NOPE-" + std::to_string(i), "").status, 422);
    EXPECT_EQ(attempt("10.3.0.1", number(3), "").status, 429);
    EXPECT_EQ(attempt("10.3.0.2", number(3), "").status, 200);
    clock->advance(std::chrono::minutes(15));  // old failures are forgotten
    EXPECT_EQ(attempt("10.3.0.1", number(3), "").status, 200);
}

TEST_F(SignInTest, UserRecordShape) {
    service->db().run("UPDATE users SET photo_path = 'data:image/png;base64,AA' WHERE id = 3");
    Json me = call("GET", "/me", {}, signIn(number(3))).body["data"];
    std::vector<std::string> keys;
    for (const auto& [k, v] : me.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "library_number", "name", "category", "role", "email", "phone",
                                              "address", "card_id", "is_active", "valid_until", "card_status",
                                              "has_photo", "created_at"}));
    EXPECT_EQ(me["card_id"], "LIB-2026-003");
    EXPECT_EQ(me["valid_until"], "2027-10-29");
    EXPECT_EQ(me["card_status"], "active");
    EXPECT_EQ(me["has_photo"], true);
    EXPECT_EQ(me["is_active"], true);
    EXPECT_EQ(me["created_at"], "2026-11-05T23:05:37");

    Row big = service->db().get("SELECT * FROM users WHERE id = 3");
    big["id"] = 1234;
    big["created_at"] = nullptr;
    Json record = Accounts(service->library()).userRecord(big);
    EXPECT_EQ(record["card_id"], "LIB-2026-1234");  // this year when the creation date is unknown
    EXPECT_TRUE(record["created_at"].is_null());

    Json withLoans =
        Accounts(service->library()).userRecord(service->db().get("SELECT * FROM users WHERE id = 3"), true);
    EXPECT_EQ(withLoans["active_loans_count"],
              service->db().value("SELECT COUNT(*) FROM loans WHERE user_id = 3 AND returned_at IS NULL"));
}

TEST_F(SignInTest, DemoCardsListSixPatronsThenStaff) {
    Answer a = call("GET", "/demo-cards");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body["demo"], true);
    std::vector<std::string> numbers;
    for (const auto& card : a.body["data"]) {
        numbers.push_back(card["library_number"]);
        EXPECT_EQ(card.size(), 4u);
    }
    std::vector<std::string> expected;
    for (int id : {3, 4, 5, 6, 7, 8, 1, 2}) expected.push_back(number(id));
    EXPECT_EQ(numbers, expected);

    service->db().run("UPDATE users SET is_active = 0 WHERE id = 4");
    numbers.clear();
    const Json after = call("GET", "/demo-cards").body["data"];
    for (const auto& card : after) numbers.push_back(card["library_number"]);
    EXPECT_EQ(numbers[1], number(5));
    EXPECT_EQ(numbers[5], number(9));
}

class CardCodeTest : public ServiceTest {};

TEST_F(CardCodeTest, SecretIsMadeOnFirstUseAndCodesAreStable) {
    EXPECT_TRUE(service->db().value("SELECT value FROM demo_meta WHERE key = 'card_secret'").is_null());
    const std::string code = CardCodes(service->library()).cardToken("velm2026-00001");
    Json secret = service->db().value("SELECT value FROM demo_meta WHERE key = 'card_secret'");
    ASSERT_TRUE(secret.is_string());
    EXPECT_EQ(secret.get<std::string>().size(), 64u);
    EXPECT_EQ(secret.get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(code, CardCodes(service->library()).cardToken("VELM2026-00001"));
    EXPECT_EQ(code.rfind("VELM2026-00001.", 0), 0u);
    const std::string signature = code.substr(15);
    EXPECT_EQ(signature.size(), 16u);
    EXPECT_EQ(signature.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"), std::string::npos);
}

TEST_F(CardCodeTest, SignatureFollowsHmacOfTheHexSecretText) {
    // A known secret and its expected signature, worked out independently with openssl:
    // printf VELM2026-00001 | openssl dgst -sha256 -hmac <64 x "a"> -binary | base64
    // gives UwR8cSNBHM0afCnW..., made URL-safe and upper-cased.
    service->db().run("INSERT INTO demo_meta (key, value) VALUES ('card_secret', ?)", {std::string(64, 'a')});
    EXPECT_EQ(CardCodes(service->library()).cardSignature("velm2026-00001"), "UWR8CSNBHM0AFCNW");
}

TEST_F(CardCodeTest, NumberFromPlainNumbersAndCodes) {
    const std::string code = CardCodes(service->library()).cardToken("VELM2026-00001");
    std::string lowered = code;
    for (char& c : lowered) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(CardCodes(service->library()).numberFrom("  velm2026-00001 ", "patron"), "VELM2026-00001");
    EXPECT_EQ(CardCodes(service->library()).numberFrom("", "patron"), "");
    EXPECT_EQ(CardCodes(service->library()).numberFrom(code, "patron"), "VELM2026-00001");
    EXPECT_EQ(CardCodes(service->library()).numberFrom(lowered, "patron"), "VELM2026-00001");
    for (const std::string& bad : {std::string("VELM2026-00001."), code + "X", "VELM2026-00002" + code.substr(14)}) {
        try {
            CardCodes(service->library()).numberFrom(bad, "patron");
            ADD_FAILURE() << bad;
        } catch (const ApiError& e) {
            EXPECT_EQ(e.status(), 422);
            EXPECT_EQ(e.body()["errors"]["patron"][0],
                      "This library card QR is not valid. Please ask the librarian for a new card.");
        }
    }
}

TEST_F(CardCodeTest, CardStatusByDateAndSwitch) {
    struct Case {
        Json active;
        Json validUntil;
        const char* status;
    };
    const Case cases[] = {
        {1, nullptr, "active"},
        {1, "2026-11-05", "active"},  // still valid on its last day
        {1, "2026-11-05 00:00:00", "active"},
        {1, "2026-11-04 00:00:00", "expired"},
        {0, "2020-01-01", "inactive"},  // inactive is tested first
        {"true", "2027-01-01", "active"},
        {"0", nullptr, "inactive"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            CardCodes(service->library()).cardStatus(Json{{"is_active", c.active}, {"valid_until", c.validUntil}}),
            c.status)
            << c.validUntil.dump();
    clock->advance(std::chrono::hours(24));
    EXPECT_EQ(CardCodes(service->library()).cardStatus(Json{{"is_active", 1}, {"valid_until", "2026-11-05"}}),
              "expired");
}

}  // namespace
}  // namespace tomewright::testing
