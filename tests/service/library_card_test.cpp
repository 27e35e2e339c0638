// The library card: the card answer, the borrowing gate, renewal and the card photo.
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

class LibraryCardTest : public ServiceTest {
protected:
    void SetUp() override {
        librarian = signIn(kLibrarian);
        // Picks the lowest-id active patron with no unpaid fines, so every test starts from a card
        // the gate lets through.
        patronId = service->db()
                       .value(
                           "SELECT id FROM users WHERE role = 'patron' AND is_active = 1 AND id NOT IN "
                           "(SELECT user_id FROM fines WHERE status = 'unpaid') ORDER BY id LIMIT 1")
                       .get<int64_t>();
        // Pushes the card's last day well past the fixture's today (2026-11-05) and sets it
        // active, so the card reads as active until a test changes it.
        setCard("2027-10-29 00:00:00", 1);
        // The patron signs in with the library number that number() builds from the id, the same
        // value the card answer reports.
        patron = signIn(number(patronId));
        // The patron's stored name opens every gate refusal, so the expected texts are built from
        // it.
        name = service->db().value("SELECT name FROM users WHERE id = ?", {patronId}).get<std::string>();
    }

    // Both values are Json so a case can pass null and leave the card with no last day.
    void setCard(const Json& validUntil, const Json& active) {
        service->db().run("UPDATE users SET valid_until = ?, is_active = ? WHERE id = ?",
                          {validUntil, active, patronId});
    }
    // INSERT OR REPLACE overwrites a key that is already set, so cases in a loop can change the
    // same setting over and over.
    void setMeta(const std::string& key, const std::string& value) {
        service->db().run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES (?, ?)", {key, value});
    }
    // Each fine hangs off a new loan on the first copy, borrowed and returned in September 2026,
    // 12 days overdue. The fine is unpaid unless a status is given.
    void addFine(double amount, const std::string& status = "unpaid") {
        const Json copy = service->db().value("SELECT id FROM book_copies ORDER BY id LIMIT 1");
        const int64_t loan =
            service->db()
                .run(
                    "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, created_at, "
                    "updated_at) VALUES (?, ?, '2026-09-01 10:00:00', '2026-09-08 00:00:00', '2026-09-20 10:00:00', "
                    "'2026-09-01 10:00:00', '2026-09-20 10:00:00')",
                    {copy, patronId})
                .lastId;
        service->db().run(
            "INSERT INTO fines (loan_id, user_id, amount, days_overdue, status, created_at, updated_at) "
            "VALUES (?, ?, ?, 12, ?, '2026-09-20 10:00:00', '2026-09-20 10:00:00')",
            {loan, patronId, amount, status});
    }
    // Read fresh on each call so the gate and the checks see the writes just made.
    Row patronRow() { return service->db().get("SELECT * FROM users WHERE id = ?", {patronId}); }
    // The gate's refusal text on the given field, or "" when the patron may borrow.
    std::string gate() {
        // Calls the gate directly instead of going through HTTP, so only its own rules are tested.
        try {
            // The field name passed here becomes the key under "errors" in the refusal body.
            LibraryCard(service->library()).ensureCardCanBorrow(patronRow(), "patron");
            return "";
        } catch (const ApiError& e) {
            // Every refusal is a 422 that carries its message twice: at the top and as the only
            // entry under the field.
            EXPECT_EQ(e.status(), 422);
            EXPECT_EQ(e.body()["errors"]["patron"], Json::array({e.body()["message"]}));
            return e.body()["message"];
        }
    }
    // Unlike call, this builds the request itself so a multipart form, or none at all, can go with
    // it.
    Answer send(const std::string& method, const std::string& path, std::optional<MultipartForm> form,
                const std::string& token) {
        Request request;
        request.method = method;
        request.path = path;
        request.form = std::move(form);
        request.authorization = "Bearer " + token;
        return service->respond(request);
    }
    // Only the content type and the bytes vary. The field name "photo" and the file name are
    // fixed.
    static MultipartForm photoForm(const std::string& type, std::string bytes) {
        MultipartForm form;
        form.files.push_back({"photo", "photo.jpg", type, std::move(bytes)});
        return form;
    }
    std::string path(const std::string& tail) { return "/patrons/" + std::to_string(patronId) + tail; }

    std::string librarian, patron, name;
    int64_t patronId = 0;
};

TEST_F(LibraryCardTest, CardAnswerForTheSignedInAccount) {
    Answer a = call("GET", "/card", {}, patron);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    const std::string cardNumber = number(patronId);
    EXPECT_EQ(a.body["data"]["id"], patronId);
    EXPECT_EQ(a.body["data"]["library_number"], cardNumber);
    EXPECT_EQ(a.body["data"]["has_photo"], false);
    // The QR value is the card token for the card number, and it starts with that number followed
    // by a dot.
    EXPECT_EQ(a.body["qr"], CardCodes(service->library()).cardToken(cardNumber));
    EXPECT_EQ(a.body["qr"].get<std::string>().rfind(cardNumber + ".", 0), 0u);
    EXPECT_EQ(a.body["status"], "active");
    EXPECT_EQ(a.body["valid_until"], "2027-10-29");
    EXPECT_EQ(a.body["photo"], nullptr);
    EXPECT_EQ(a.body["library_name"], "Vellamar Municipal Library");
    EXPECT_EQ(a.body["library_location"], "Vellamar, Orvanda");

    // Library name and location come from demo_meta, so changing them shows up on the next card
    // answer.
    setMeta("library_name", "Bayside Library");
    setMeta("library_location", "Bayside");
    // A date-only last day one day before today makes the card expired, both at the top level and
    // in the patron's data.
    setCard("2026-11-04", 1);
    a = call("GET", "/card", {}, patron);
    EXPECT_EQ(a.body["library_name"], "Bayside Library");
    EXPECT_EQ(a.body["library_location"], "Bayside");
    EXPECT_EQ(a.body["status"], "expired");
    EXPECT_EQ(a.body["data"]["card_status"], "expired");

    // A staff account has no last day and still reads as active.
    Answer staff = call("GET", "/card", {}, librarian);
    EXPECT_EQ(staff.body["status"], "active");
    EXPECT_EQ(staff.body["valid_until"], nullptr);
    // Without a token the card is refused with 401.
    EXPECT_EQ(call("GET", "/card").status, 401);
}

TEST_F(LibraryCardTest, BorrowingGate) {
    struct Case {
        const char* name;
        std::vector<double> unpaid;
        Json validUntil;
        int active;
        std::string limit;  // max_unpaid_fine; empty keeps the default of 100
        std::string expected;
    };
    const std::string finesTail = " in unpaid fines. Please settle them at the desk before borrowing.";
    const std::string inactive = "'s library card is inactive. Please see the librarian.";
    // The gate allows unpaid fines up to and including the limit (60 + 40 and 50.1 + 49.9 both
    // pass), and refuses 100.01. Unpaid fines are checked before the card. An inactive card is
    // reported before an expired one. A last day of today still counts as valid.
    const Case cases[] = {
        {"clear card", {}, "2027-10-29 00:00:00", 1, "", ""},
        {"fines exactly at the limit", {60, 40}, nullptr, 1, "", ""},
        {"fines summing to the limit in decimals", {50.1, 49.9}, nullptr, 1, "", ""},
        {"one cent above", {100.01}, nullptr, 1, "", name + " has ₱100.01" + finesTail},
        {"fines come before the card status", {1000, 234.5}, "2026-01-01", 0, "", name + " has ₱1,234.50" + finesTail},
        {"a lower limit", {0.01}, nullptr, 1, "0", name + " has ₱0.01" + finesTail},
        {"inactive", {}, nullptr, 0, "", name + inactive},
        {"inactive wins over expired", {}, "2026-10-24 00:00:00", 0, "", name + inactive},
        {"expired",
         {},
         "2026-10-24 00:00:00",
         1,
         "",
         name + "'s library card expired on Oct 24, 2026. Please renew it at the desk."},
        {"expired with a date only",
         {},
         "2026-11-04",
         1,
         "",
         name + "'s library card expired on Nov 4, 2026. Please renew it at the desk."},
        {"valid through today", {}, "2026-11-05", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the patron's fines first keeps fines from earlier cases out of the sum.
        service->db().run("DELETE FROM fines WHERE user_id = ?", {patronId});
        for (double amount : c.unpaid) addFine(amount);
        // Each case also gets a paid fine of 500, which would break every passing case if paid
        // fines were counted.
        addFine(500, "paid");  // settled fines never count
        setCard(c.validUntil, c.active);
        // Deleting the key, instead of writing a value, is what makes the default limit apply.
        if (c.limit.empty())
            service->db().run("DELETE FROM demo_meta WHERE key = 'max_unpaid_fine'");
        else
            setMeta("max_unpaid_fine", c.limit);
        EXPECT_EQ(gate(), c.expected);
    }
}

TEST_F(LibraryCardTest, RenewalExtendsFromTheLaterOfTodayAndTheCardsLastDay) {
    struct Case {
        const char* name;
        Json validUntil;
        const char* months;  // card_valid_months; null keeps the default of 12
        const char* expected;
    };
    // The new last day is the later of today and the current last day, plus the set number of
    // months. Days that run past a month's end roll over: 2027-01-31 plus one month would be 31
    // February, three days past 28 February, so it becomes 2027-03-03. In leap year 2028 the
    // overflow is two days, giving 2028-03-02.
    const Case cases[] = {
        {"still valid: a year after its last day", "2027-03-15 00:00:00", nullptr, "2028-03-15"},
        {"last day is today", "2026-11-05", nullptr, "2027-11-05"},
        {"expired last week: a year from today", "2026-10-29 00:00:00", nullptr, "2027-11-05"},
        {"no date: a year from today", nullptr, nullptr, "2027-11-05"},
        {"31 January plus a month runs into March", "2027-01-31", "1", "2027-03-03"},
        {"in a leap year", "2028-01-31", "1", "2028-03-02"},
        {"other period", "2026-12-01", "6", "2027-06-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCard(c.validUntil, 1);
        if (c.months)
            setMeta("card_valid_months", c.months);
        else
            service->db().run("DELETE FROM demo_meta WHERE key = 'card_valid_months'");
        Answer a = call("POST", path("/renew"), {}, librarian);
        ASSERT_EQ(a.status, 200) << a.body.dump();
        EXPECT_EQ(a.body["valid_until"], c.expected);
        EXPECT_EQ(a.body["status"], "active");
        // The stored value is the plain date, without the time part the setup wrote.
        EXPECT_EQ(patronRow()["valid_until"], c.expected);
    }
}

TEST_F(LibraryCardTest, RenewalLeavesTheActiveSwitchAlone) {
    // An inactive card that expired months ago is renewed from today, 2026-11-05, to 2027-11-05.
    setCard("2026-01-01 00:00:00", 0);
    // Moving the clock five minutes shows that renewal stamps updated_at with the current time.
    clock->advance(std::chrono::minutes(5));
    Answer a = call("POST", path("/renew"), {}, librarian);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    // Renewal changes only the date, so the status still reads inactive.
    EXPECT_EQ(a.body["status"], "inactive");
    EXPECT_EQ(a.body["valid_until"], "2027-11-05");
    const Row row = patronRow();
    EXPECT_EQ(row["is_active"], 0);
    EXPECT_EQ(row["updated_at"], "2026-11-05 10:05:00");
}

TEST_F(LibraryCardTest, CardEndpointsRefuse) {
    const std::string admin = signIn(kAdmin);
    struct Case {
        std::string method, path, token;
        int status;
        const char* message;
    };
    // An unknown id and a non-numeric id both give 404. An admin passes the role check and reaches
    // the 404. A patron is refused with 403 before any lookup.
    const Case cases[] = {
        {"POST", "/patrons/999999/renew", librarian, 404, "Not found."},
        {"POST", "/patrons/abc/renew", librarian, 404, "Not found."},
        {"POST", "/patrons/999999/photo", admin, 404, "Not found."},
        {"DELETE", "/patrons/999999/photo", librarian, 404, "Not found."},
        {"POST", path("/renew"), patron, 403, "Only librarians can do this."},
        {"DELETE", path("/photo"), patron, 403, "Only librarians can do this."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        expectRefusal(call(c.method, c.path, {}, c.token), c.status, c.message);
    }
    // None of the refused calls touched the card's last day.
    EXPECT_EQ(patronRow()["valid_until"], "2027-10-29 00:00:00");
}

TEST_F(LibraryCardTest, PhotoIsStoredAsADataUrlAndRemoved) {
    // The four bytes encode to eight base64 characters, two of them padding: "iVBORw==".
    Answer a = send("POST", path("/photo"), photoForm("image/png", "\x89PNG"), librarian);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["photo"], "data:image/png;base64,iVBORw==");
    EXPECT_EQ(a.body["data"]["has_photo"], true);
    EXPECT_EQ(patronRow()["photo_path"], "data:image/png;base64,iVBORw==");
    EXPECT_EQ(call("GET", "/card", {}, patron).body["photo"], "data:image/png;base64,iVBORw==");

    // The largest photo allowed.
    a = send("POST", path("/photo"), photoForm("IMAGE/JPEG; name=x", std::string(2'097'152, 'j')), librarian);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    const std::string stored = a.body["photo"];
    // Each run of three 'j' bytes encodes as "ampq".
    EXPECT_EQ(stored.rfind("data:image/jpeg;base64,ampq", 0), 0u);
    // Base64 takes 4 characters for each started group of 3 bytes: 4 × 699,051 = 2,796,204
    // characters after the prefix.
    EXPECT_EQ(stored.size(), std::string("data:image/jpeg;base64,").size() + 4 * ((2'097'152 + 2) / 3));

    for (int round = 0; round < 2; ++round) {  // removing twice is fine
        // Deleting when there is no photo still answers 200 and leaves photo_path null.
        a = call("DELETE", path("/photo"), {}, librarian);
        ASSERT_EQ(a.status, 200) << a.body.dump();
        EXPECT_EQ(a.body["photo"], nullptr);
        EXPECT_EQ(a.body["data"]["has_photo"], false);
        EXPECT_EQ(patronRow()["photo_path"], nullptr);
    }
}

TEST_F(LibraryCardTest, PhotoRefusalsKeepTheStoredPhoto) {
    // A stored photo is set up first, so each refusal can be checked against it.
    ASSERT_EQ(send("POST", path("/photo"), photoForm("image/gif", "GIF8"), librarian).status, 200);
    const Json before = patronRow()["photo_path"];

    MultipartForm textField;
    textField.fields.emplace_back("photo", "not a file");
    MultipartForm otherField;
    otherField.files.push_back({"picture", "p.png", "image/png", "x"});
    const char* const kNotImage = "The photo must be an image.";
    struct Case {
        const char* name;
        std::optional<MultipartForm> form;
        const char* message;
    };
    // Any form that does not carry an image file in the "photo" field is refused with the same
    // text. That covers no form, a text field, the wrong field name, a non-image type, an empty
    // type, and a type containing a comma. Only the size has its own message: one byte over the
    // 2,097,152 limit.
    const Case cases[] = {
        {"a JSON body", std::nullopt, kNotImage},
        {"the photo as a text field", textField, kNotImage},
        {"no photo field", otherField, kNotImage},
        {"not an image type", photoForm("application/pdf", "%PDF"), kNotImage},
        {"no type", photoForm("", "x"), kNotImage},
        {"a type that cannot stand in a data URL", photoForm("image/png,evil", "x"), kNotImage},
        {"one byte over 2 MB", photoForm("image/jpeg", std::string(2'097'153, 'j')),
         "The photo may not be bigger than 2 MB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is a 422 on the "photo" field, and the earlier photo must stay stored.
        expectRefusal(send("POST", path("/photo"), c.form, librarian), 422, c.message, "photo");
        EXPECT_EQ(patronRow()["photo_path"], before);
    }
}

}  // namespace
}  // namespace tomewright::testing
