// Patron records through the request router: the list, the detail, registration with generated
// Control Numbers, editing, deletion, every validation text, and who may manage whom.
#include "service/accounts/passwords.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Each test gets a fresh fixture, so the cached sign-in tokens below start empty and each role
// signs in at most once per test.
class PatronRecordsTest : public ServiceTest {
protected:
    Database& db() { return service->db(); }

    // Signs in on first use and hands back a reference to the member rather than a copy, so the
    // case table in the permissions test can hold a pointer to the token for the whole loop.
    const std::string& admin() {
        if (admin_.empty()) admin_ = signIn(kAdmin);
        return admin_;
    }
    const std::string& librarian() {
        if (librarian_.empty()) librarian_ = signIn(kLibrarian);
        return librarian_;
    }
    // These wrappers send the body through the request router, so permission checks and validation
    // run exactly as they would for a real request.
    Answer create(const Json& body, const std::string& token) { return call("POST", "/patrons", body, token); }
    Answer update(int64_t id, const Json& body, const std::string& token) {
        return call("PUT", "/patrons/" + std::to_string(id), body, token);
    }
    // Takes a snapshot of the whole users table in id order, so comparing two snapshots catches
    // any insert, update or delete, even one made by a refused request.
    Json users() { return db().all("SELECT * FROM users ORDER BY id"); }
    Row user(int64_t id) { return db().get("SELECT * FROM users WHERE id = ?", {id}); }
    // INSERT OR REPLACE overwrites a key that already exists. Registration reads the Control
    // Number prefix and the card validity months from these settings, as the registration test
    // shows.
    void setSetting(const std::string& key, const std::string& value) {
        db().run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES (?, ?)", {key, value});
    }
    // Fails the test on any status other than 200. It keeps the ids in the order the response
    // gives them, so an expected list checks the sort order as well as which rows match.
    std::vector<int64_t> listIds(const Query& query) {
        Answer answer = call("GET", "/patrons", Json::object(), librarian(), query);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        std::vector<int64_t> ids;
        for (const Json& u : answer.body["data"]) ids.push_back(u["id"]);
        return ids;
    }

private:
    std::string admin_, librarian_;
};

using Ids = std::vector<int64_t>;

// Gives account 9 an e-mail address so that the "@example" search has exactly one match in the
// demo data.
TEST_F(PatronRecordsTest, ListFiltersByRoleAndSearchesNameNumberAndEmail) {
    db().run("UPDATE users SET email = 'joy.mendoza@example.ph' WHERE id = 9");
    struct Case {
        Query query;
        Ids ids;
    };
    // A role of "staff" matches both admin and librarian accounts. The search trims the query
    // first (" velm2019 " finds account 8) and ignores letter case ("REYES").
    const std::vector<Case> cases = {
        {{{"role", "staff"}}, {1, 2}},  // Amparo before Ramon
        {{{"role", "admin"}}, {1}},
        {{{"role", "librarian"}}, {2}},
        {{{"role", "reader"}}, {}},
        {{{"role", "staff"}, {"q", "lib"}}, {1, 2}},  // the LIB numbers, in any letter case
        {{{"role", "patron"}, {"q", "lib"}}, {}},
        {{{"q", " velm2019 "}}, {8}},
        {{{"q", "REYES"}}, {4}},
        {{{"q", "@example"}}, {9}},
    };
    // Labels each failure with the query that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(Json(c.query).dump());
        EXPECT_EQ(listIds(c.query), c.ids);
    }
    // An empty role is treated as no filter: it returns all 11 accounts, while "patron" alone
    // returns 9.
    EXPECT_EQ(listIds({{"role", "patron"}}).size(), 9u);
    EXPECT_EQ(listIds({{"role", ""}}).size(), 11u);
}

// Adds a twelfth account whose name is all lower case, to show that the order compares character
// codes and does not use a case-insensitive collation.
TEST_F(PatronRecordsTest, ListIsOrderedByCharacterCodeAndPaged) {
    db().run(
        "INSERT INTO users (library_number, name, role, is_active, created_at, updated_at) "
        "VALUES ('LOWER-1', 'aaron lowercase', 'patron', 1, '2026-11-01 09:00:00', '2026-11-01 09:00:00')");
    Answer all = call("GET", "/patrons", Json::object(), librarian());
    ASSERT_EQ(all.status, 200);
    // The page size defaults to 50, so all 12 rows fit on one page.
    EXPECT_EQ(all.body["meta"], (Json{{"current_page", 1}, {"last_page", 1}, {"total", 12}, {"per_page", 50}}));
    std::vector<std::string> names;
    for (const Json& u : all.body["data"]) names.push_back(u["name"]);
    // std::string compares byte by byte, which matches the character-code order the endpoint is
    // expected to use.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.back(), "aaron lowercase");  // lower case sorts after every capital

    // Twelve rows at 5 per page fill pages of 5, 5 and 2. Page 3 is therefore the last page and
    // holds 2 rows.
    Answer page = call("GET", "/patrons", Json::object(), librarian(), {{"per_page", "5"}, {"page", "3"}});
    EXPECT_EQ(page.body["meta"], (Json{{"current_page", 3}, {"last_page", 3}, {"total", 12}, {"per_page", 5}}));
    EXPECT_EQ(page.body["data"].size(), 2u);
}

// Searches by the Control Number of account 3. The row that comes back must carry that same
// number.
TEST_F(PatronRecordsTest, ListCountsOpenLoans) {
    Answer answer = call("GET", "/patrons", Json::object(), librarian(), {{"q", number(3)}});
    ASSERT_EQ(answer.body["data"].size(), 1u);
    EXPECT_EQ(answer.body["data"][0]["active_loans_count"], 2);  // loans 9 and 12 are out
    EXPECT_EQ(answer.body["data"][0]["library_number"], number(3));
    answer = call("GET", "/patrons", Json::object(), librarian(), {{"q", number(4)}});
    // The count includes only loans that are still open; the returned loan is left out.
    EXPECT_EQ(answer.body["data"][0]["active_loans_count"], 1);  // loan 3 came back, loan 15 is out
}

// A numeric id with no row behind it and an id that is not a number both give the same 404.
TEST_F(PatronRecordsTest, DetailCarriesLoansFinesAndCard) {
    for (const char* id : {"999", "abc"})
        expectRefusal(call("GET", std::string("/patrons/") + id, Json::object(), librarian()), 404, "Not found.");

    Answer answer = call("GET", "/patrons/4", Json::object(), librarian());
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json& body = answer.body;
    EXPECT_EQ(body["data"]["id"], 4);
    EXPECT_EQ(body["data"]["active_loans_count"], 1);
    // The detail lists returned loans too. Open loans come before returned ones.
    ASSERT_EQ(body["loans"].size(), 2u);
    EXPECT_EQ(body["loans"][0]["id"], 15);  // still out, so first
    EXPECT_EQ(body["loans"][1]["id"], 3);
    ASSERT_EQ(body["fines"].size(), 1u);
    EXPECT_EQ(body["fines"][0]["id"], 2);
    // unpaid_fines is a total, separate from the fines list.
    EXPECT_EQ(body["unpaid_fines"], 5);
    // The card QR value comes from CardCodes for the account's Control Number. The photo is null
    // when photo_path is unset.
    EXPECT_EQ(body["card"], (Json{{"qr", CardCodes(service->library()).cardToken(number(4))}, {"photo", nullptr}}));

    // Staff accounts get a card as well. photo_path is passed back unchanged as the card photo.
    db().run("UPDATE users SET photo_path = 'data:image/png;base64,AAAA' WHERE id = 1");
    Json staff = call("GET", "/patrons/1", Json::object(), librarian()).body;
    EXPECT_EQ(staff["card"]["qr"], CardCodes(service->library()).cardToken(kAdmin));
    EXPECT_EQ(staff["card"]["photo"], "data:image/png;base64,AAAA");
    EXPECT_EQ(staff["loans"], Json::array());
    // The unpaid total for another account, so the figure is not a constant.
    EXPECT_EQ(call("GET", "/patrons/7", Json::object(), librarian()).body["unpaid_fines"], 120);
}

TEST_F(PatronRecordsTest, RegistrationGeneratesControlNumbersAndDefaults) {
    // The name is trimmed before it is stored. A category is accepted without a role, which
    // defaults to patron.
    Answer first = create({{"name", "  Liza Soberano "}, {"category", "Student"}}, librarian());
    ASSERT_EQ(first.status, 201) << first.body.dump();
    const Json& liza = first.body["data"];
    // The sequence is kept per prefix and current year, so this is the first number of the year.
    EXPECT_EQ(liza["library_number"], "VELM2026-00001");  // the older VELM2025 numbers play no part
    EXPECT_EQ(liza["name"], "Liza Soberano");
    EXPECT_EQ(liza["role"], "patron");
    EXPECT_EQ(liza["is_active"], true);
    // With no setting, a card is valid for twelve months from the clock's date.
    EXPECT_EQ(liza["valid_until"], "2027-11-05");
    EXPECT_EQ(liza["card_status"], "active");
    // The API gives timestamps with a T separator, while the stored column uses a space, as the
    // edit test reads it back.
    EXPECT_EQ(liza["created_at"], "2026-11-05T10:00:00");
    // The create response leaves out the loan count that the list adds.
    EXPECT_FALSE(liza.contains("active_loans_count"));
    // A plain patron is stored with no password at all, not an empty one.
    EXPECT_TRUE(user(liza["id"])["password"].is_null());

    EXPECT_EQ(create({{"name", "Second"}}, librarian()).body["data"]["library_number"], "VELM2026-00002");

    // The prefix is upper-cased ("vel" becomes "VEL"), and a new prefix starts its own sequence at
    // 00001. Six months then replaces the twelve-month default for valid_until.
    setSetting("library_number_prefix", "vel");
    setSetting("card_valid_months", "6");
    Json third = create({{"name", "Third"}, {"is_active", false}}, librarian()).body["data"];
    EXPECT_EQ(third["library_number"], "VEL2026-00001");
    EXPECT_EQ(third["valid_until"], "2027-05-05");
    EXPECT_EQ(third["is_active"], false);
    EXPECT_EQ(third["card_status"], "inactive");

    // The cases run in order against one database, so each generated number follows the one
    // before. A number given by hand is trimmed and upper-cased. Because "VELM-7" is not a plain
    // sequence, the next generated number is still VEL2026-00002. An empty number falls back to a
    // generated one. A null or blank valid_until stores null, and a date with a time is cut down
    // to the date.
    struct Case {
        Json body;
        std::string number;
        Json validUntil;
    };
    const std::vector<Case> cases = {
        {{{"library_number", " velm-7 "}}, "VELM-7", "2027-05-05"},
        {{{"library_number", ""}, {"valid_until", nullptr}}, "VEL2026-00002", nullptr},
        {{{"valid_until", "  "}}, "VEL2026-00003", nullptr},
        {{{"valid_until", "2027-01-31 00:00:00"}}, "VEL2026-00004", "2027-01-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        Json body = c.body;
        body["name"] = "Case";
        Answer answer = create(body, librarian());
        ASSERT_EQ(answer.status, 201) << answer.body.dump();
        EXPECT_EQ(answer.body["data"]["library_number"], c.number);
        EXPECT_EQ(answer.body["data"]["valid_until"], c.validUntil);
    }
}

// Only numbers made of the prefix, the current year, a dash and exactly five digits count. The
// next number is the highest one plus 1 (41 and 7 give 42), not the count plus 1. Other years,
// other prefixes, letters, and six- or four-digit tails are skipped. With 99999 present, the
// expected result is still 00003.
TEST_F(PatronRecordsTest, NextNumberSkipsWhatIsNotAPlainSequence) {
    struct Case {
        std::vector<std::string> existing;
        std::string next;
    };
    const std::vector<Case> cases = {
        {{}, "VELM2026-00001"},
        {{"VELM2025-00077", "VELM2027-00003", "XVELM2026-00009"}, "VELM2026-00001"},
        {{"VELM2026-00041", "VELM2026-00007"}, "VELM2026-00042"},
        {{"VELM2026-00041", "VELM2026-ABC", "VELM2026-100000", "VELM2026-0099"}, "VELM2026-00042"},
        {{"VELM2026-00001", "VELM2026-00002", "VELM2026-99999"}, "VELM2026-00003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Json(c.existing).dump());
        // Removes the rows from the previous case so the cases do not add up. The demo accounts
        // stay, but their numbers do not have the current-year form.
        db().run("DELETE FROM users WHERE name = 'Numbered'");
        for (const std::string& n : c.existing)
            db().run("INSERT INTO users (library_number, name, role, is_active) VALUES (?, 'Numbered', 'patron', 1)",
                     {n});
        // Calls the generator directly, without going through the router.
        EXPECT_EQ(PatronRecords(service->library()).nextLibraryNumber(), c.next);
    }
}

TEST_F(PatronRecordsTest, ValidationRefusesTheFirstBadFieldAndWritesNothing) {
    // Gives account 3 an e-mail address so the uniqueness check has something to clash with. The
    // edit check below reuses it.
    db().run("UPDATE users SET email = 'maria@example.ph' WHERE id = 3");
    struct Case {
        Json body;
        std::string field;
        std::string message;
    };
    const std::string required = "The name field is required.";
    const std::string numberShape = "Use letters, digits and dashes only.";
    const std::string badDate = "The card date is not valid.";
    const std::string badEmail = "The email must be a valid email address.";
    // The order of the cases pins down the order of the checks: name comes before everything, and
    // library_number before email. A Control Number has at most 32 characters. The duplicate check
    // trims the number and ignores case. A date must exist on the calendar, and the T form is
    // refused even though the space-separated form is accepted. Staff roles need a password of at
    // least 8 characters counted after trimming ("  seven77  " has only 7). Any password that is
    // sent is checked, even for a patron.
    const std::vector<Case> cases = {
        {Json::object(), "name", required},
        {{{"name", "   "}}, "name", required},
        {{{"name", nullptr}, {"email", "bad"}}, "name", required},
        {{{"name", "X"}, {"library_number", "AB C"}, {"email", "bad"}}, "library_number", numberShape},
        {{{"name", "X"}, {"library_number", "VELM_2026"}}, "library_number", numberShape},
        {{{"name", "X"}, {"library_number", std::string(33, 'A')}}, "library_number", numberShape},
        {{{"name", "X"}, {"library_number", " lib2026-00002 "}},
         "library_number",
         "That Control Number is already used by another card."},
        {{{"name", "X"}, {"valid_until", "2026-02-30"}}, "valid_until", badDate},
        {{{"name", "X"}, {"valid_until", "next year"}}, "valid_until", badDate},
        {{{"name", "X"}, {"valid_until", "2027-01-01T00:00"}}, "valid_until", badDate},
        {{{"name", "X"}, {"address", std::string(256, 'a')}},
         "address",
         "The address may not be longer than 255 characters."},
        {{{"name", "X"}, {"email", "a@b"}}, "email", badEmail},
        {{{"name", "X"}, {"email", "a b@c.de"}}, "email", badEmail},
        {{{"name", "X"}, {"email", "a@@b.de"}}, "email", badEmail},
        {{{"name", "X"}, {"email", "a@b."}}, "email", badEmail},
        {{{"name", "X"}, {"email", " maria@example.ph "}}, "email", "The email has already been taken."},
        {{{"name", "X"}, {"role", "superuser"}}, "role", "The selected role is invalid."},
        {{{"name", "X"}, {"role", "librarian"}},
         "password",
         "Librarian accounts need a password (at least 8 characters)."},
        {{{"name", "X"}, {"role", "admin"}, {"password", "   "}},
         "password",
         "Librarian accounts need a password (at least 8 characters)."},
        {{{"name", "X"}, {"role", "librarian"}, {"password", std::string("\0zzzzzzzz", 9)}},
         "password",
         "The password may not contain a NUL character."},
        {{{"name", "X"}, {"role", "librarian"}, {"password", std::string(73, 'p')}},
         "password",
         "The password may not be longer than 72 bytes."},
        {{{"name", std::string(256, 'n')}}, "name", "The name may not be longer than 255 characters."},
        {{{"name", "X"}, {"phone", std::string(41, '5')}}, "phone", "The phone may not be longer than 40 characters."},
        {{{"name", "X"}, {"email", std::string(250, 'e') + "@x.org"}},
         "email",
         "The email may not be longer than 255 characters."},
        {{{"name", "X"}, {"password", "  seven77  "}}, "password", "The password must be at least 8 characters."},
    };
    // The snapshot is taken once, so refusals across all the cases must together leave the table
    // unchanged.
    const Json before = users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        // The admin token is used so that the staff-role permission check, which a librarian would
        // hit first, does not hide the field errors.
        expectRefusal(create(c.body, admin()), 422, c.message, c.field);
    }
    // The same rules hold when editing.
    expectRefusal(update(4, {{"email", "maria@example.ph"}}, admin()), 422, "The email has already been taken.",
                  "email");
    expectRefusal(update(4, {{"name", ""}}, admin()), 422, required, "name");
    EXPECT_EQ(users(), before);
}

// 255 copies of "ñ" make 255 characters but 510 bytes, so the address limit counts characters, not
// bytes.
TEST_F(PatronRecordsTest, LongestAllowedValuesAreAccepted) {
    std::string address;
    for (int i = 0; i < 255; ++i) address += "\u00F1";  // 255 characters, 510 bytes
    Answer answer = create({{"name", "Niña"},
                            {"address", address},
                            {"library_number", std::string(32, '9')},
                            {"email", "nina@barangay.gov.ph"}},
                           librarian());
    ASSERT_EQ(answer.status, 201) << answer.body.dump();
    EXPECT_EQ(answer.body["data"]["address"], address);
    // Own number and own e-mail are no clash when editing.
    Answer again = update(answer.body["data"]["id"],
                          {{"library_number", std::string(32, '9')}, {"email", "nina@barangay.gov.ph"}}, librarian());
    // Sending the record's own number and e-mail back on an edit does not count as a duplicate.
    EXPECT_EQ(again.status, 200) << again.body.dump();
}

TEST_F(PatronRecordsTest, OnlyTheAdministratorManagesStaffAccounts) {
    const std::string onlyAdmin = "Only the library administrator can manage librarian accounts.";
    // The patron token is a local that lives through the whole loop, so the table can point at it
    // as safely as at the fixture members.
    const std::string patron = signIn(number(3));
    struct Case {
        std::string name;
        std::string method;
        std::string path;
        Json body;
        const std::string* token;
        int status;
        std::string message;
    };
    // These cases show the order of the checks. An unknown account gives 404 before any permission
    // check. The permission check runs before field validation, so the bad e-mail is never
    // reported. The role is trimmed, so " admin " is still caught. A librarian may not edit any
    // staff account, including their own, and may not promote a patron.
    const std::vector<Case> cases = {
        {"librarian registers a librarian",
         "POST",
         "/patrons",
         {{"name", "New"}, {"role", "librarian"}, {"password", "long enough"}},
         &librarian(),
         403,
         onlyAdmin},
        {"librarian registers an admin, before any field check",
         "POST",
         "/patrons",
         {{"role", " admin "}, {"email", "bad"}},
         &librarian(),
         403,
         onlyAdmin},
        {"librarian edits the administrator", "PUT", "/patrons/1", {{"phone", "0917"}}, &librarian(), 403, onlyAdmin},
        {"librarian edits their own staff account",
         "PUT",
         "/patrons/2",
         {{"phone", "0917"}},
         &librarian(),
         403,
         onlyAdmin},
        {"librarian promotes a patron",
         "PUT",
         "/patrons/3",
         {{"role", "librarian"}, {"email", "bad"}},
         &librarian(),
         403,
         onlyAdmin},
        {"unknown account comes first", "PUT", "/patrons/999", {{"role", "admin"}}, &librarian(), 404, "Not found."},
        {"patron lists patrons", "GET", "/patrons", Json::object(), &patron, 403, "Only librarians can do this."},
        {"patron registers", "POST", "/patrons", {{"name", "Me"}}, &patron, 403, "Only librarians can do this."},
        {"librarian deletes", "DELETE", "/patrons/3", Json::object(), &librarian(), 403,
         "Only the library administrator can do this."},
    };
    const Json before = users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusal(call(c.method, c.path, c.body, *c.token), c.status, c.message);
    }
    // None of the refused requests wrote anything.
    EXPECT_EQ(users(), before);

    // A librarian keeps patrons.
    EXPECT_EQ(create({{"name", "Walk-in Reader"}}, librarian()).status, 201);
    // The string "0" is read as false, and the phone number is trimmed.
    Answer edited = update(3, {{"phone", " 0917-000-0000 "}, {"is_active", "0"}}, librarian());
    ASSERT_EQ(edited.status, 200) << edited.body.dump();
    EXPECT_EQ(edited.body["data"]["phone"], "0917-000-0000");
    EXPECT_EQ(edited.body["data"]["is_active"], false);
}

TEST_F(PatronRecordsTest, StaffPasswordsAreHashedAndKept) {
    // The surrounding spaces are trimmed before hashing. valid_until is null, so this staff card
    // has no end date.
    Answer created = create({{"name", "Nena Librarian"},
                             {"role", "librarian"},
                             {"category", "Librarian"},
                             {"password", "  shelf-keeper  "},
                             {"valid_until", nullptr}},
                            admin());
    ASSERT_EQ(created.status, 201) << created.body.dump();
    const int64_t id = created.body["data"]["id"];
    const std::string hash = user(id)["password"];
    // The stored value is a hash in the "$2" family, not the plain text.
    EXPECT_NE(hash.find("$2"), std::string::npos);
    EXPECT_TRUE(verifyPassword("shelf-keeper", hash));  // the spaces are not part of it

    // The generated Control Number and the trimmed password are enough to sign in.
    Answer signedIn = call("POST", "/login",
                           {{"library_number", created.body["data"]["library_number"]}, {"password", "shelf-keeper"}});
    EXPECT_EQ(signedIn.status, 200) << signedIn.body.dump();

    // A blank password keeps the old one.
    ASSERT_EQ(update(id, {{"name", "Nena L."}, {"password", ""}}, admin()).status, 200);
    EXPECT_EQ(user(id)["password"], hash);

    // A patron without a password needs one to become staff.
    expectRefusal(update(3, {{"role", "librarian"}}, admin()), 422,
                  "Librarian accounts need a password (at least 8 characters).", "password");
    Answer promoted = update(3, {{"role", "librarian"}, {"password", "new-staff-pass"}}, admin());
    ASSERT_EQ(promoted.status, 200) << promoted.body.dump();
    EXPECT_EQ(promoted.body["data"]["role"], "librarian");
    EXPECT_TRUE(verifyPassword("new-staff-pass", user(3)["password"]));
}

TEST_F(PatronRecordsTest, EditingChangesOnlyWhatIsSent) {
    const Row before = user(3);
    // The clock moves on two hours so the new updated_at can be told apart from the old one.
    clock->advance(std::chrono::hours(2));
    // A blank library_number is ignored and keeps the old number. An empty category clears the
    // field to null. The e-mail is stored in the case it was sent in.
    Answer answer = update(
        3, {{"name", " Maria S. Santos "}, {"library_number", "  "}, {"category", ""}, {"email", "MARIA@EXAMPLE.PH"}},
        librarian());
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Row after = user(3);
    EXPECT_EQ(after["name"], "Maria S. Santos");
    EXPECT_EQ(after["library_number"], before["library_number"]);
    EXPECT_TRUE(after["category"].is_null());
    EXPECT_EQ(after["email"], "MARIA@EXAMPLE.PH");
    EXPECT_EQ(after["valid_until"], before["valid_until"]);
    EXPECT_EQ(after["phone"], before["phone"]);
    // The stored timestamp uses a space separator and follows the advanced clock.
    EXPECT_EQ(after["updated_at"], "2026-11-05 12:00:00");
    EXPECT_FALSE(answer.body["data"].contains("active_loans_count"));
}

TEST_F(PatronRecordsTest, AdministratorCannotSwitchOffOrDemoteThemselves) {
    // When the administrator edits their own account, the name change goes through, but the role
    // and is_active changes are dropped without an error, and the status is still 200.
    Answer answer = update(1, {{"name", "Amparo V. Villanueva"}, {"is_active", false}, {"role", "patron"}}, admin());
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["data"]["name"], "Amparo V. Villanueva");
    EXPECT_EQ(answer.body["data"]["role"], "admin");
    EXPECT_EQ(answer.body["data"]["is_active"], true);
    // An administrator may edit other staff.
    EXPECT_EQ(update(2, {{"phone", "0917"}}, admin()).status, 200);
}

TEST_F(PatronRecordsTest, DeletionKeepsBorrowersAndRemovesTheRest) {
    struct Case {
        std::string id;
        int status;
        std::string message;
        std::string field;
    };
    // A missing id gives 404. Deleting your own account and deleting an account with loan history
    // both give a 422 reported on the "patron" field. The message names the patron and points to
    // turning the card off instead.
    const std::vector<Case> refusals = {
        {"999", 404, "Not found.", ""},
        {"1", 422, "You can't delete your own account.", "patron"},
        {"3", 422,
         "Maria Isabel Santos has borrowing history, so the record is kept. Turn off \u201CCard is active\u201D "
         "instead.",
         "patron"},
    };
    // The refusals must leave the users table unchanged.
    const Json before = users();
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.id);
        expectRefusal(call("DELETE", "/patrons/" + c.id, Json::object(), admin()), c.status, c.message, c.field);
    }
    EXPECT_EQ(users(), before);

    // A reader who only reserved and read e-books goes, with what hangs off the account.
    const int64_t id = create({{"name", "Short Stay"}}, librarian()).body["data"]["id"];
    // A waiting reservation is attached so the test can check that deletion also removes the rows
    // that belong to the account.
    const int64_t book = db().value("SELECT id FROM books ORDER BY id LIMIT 1").get<int64_t>();
    db().run(
        "INSERT INTO reservations (user_id, book_id, status, position, created_at, updated_at) "
        "VALUES (?, ?, 'waiting', 99, '2026-11-05 10:00:00', '2026-11-05 10:00:00')",
        {id, book});
    Answer gone = call("DELETE", "/patrons/" + std::to_string(id), Json::object(), admin());
    ASSERT_EQ(gone.status, 200) << gone.body.dump();
    EXPECT_EQ(gone.body, (Json{{"message", "Short Stay was deleted."}}));
    EXPECT_TRUE(user(id).is_null());
    // The reservation row went with the account.
    EXPECT_EQ(db().value("SELECT COUNT(*) FROM reservations WHERE user_id = ?", {id}), 0);

    // A staff account that only lent books to others is no borrower.
    EXPECT_EQ(call("DELETE", "/patrons/2", Json::object(), admin()).status, 200);
}

}  // namespace
}  // namespace tomewright::testing
