// E-book lending over days with the manual clock: licences, borrowing and returning, the waitlist
// with its offers and claim times, loans that end by themselves, every refusal in its order, and
// the lending notices.
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

constexpr int64_t kOrdinance = 38;  // an upload: lent, one licence, the library's loan period (7 days)
// The path of the lent title that the helpers use by default.
const std::string kPath = "/ebooks/38";
// Notice bodies quote the title with these curly quotes.
const char* const kTitle = "“Municipal Ordinance No. 2026-014: Library Hours and Services”";
// The refusal for a full title. The test expects this exact wording.
const char* const kAll1Out = "All 1 copy of this eBook are on loan. Join the waitlist to be next.";

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

class EbookLendingTest : public ServiceTest {
protected:
    // Signs in five accounts: a, b and c are the tokens for users 3, 5 and 6.
    void SetUp() override {
        librarian = signIn(kLibrarian);
        admin = signIn(kAdmin);
        a = signIn(number(3));
        b = signIn(number(5));
        c = signIn(number(6));
    }
    // The title is chosen only by the path, and the body is empty. The same holds for giveBack,
    // join and leave.
    Answer borrow(const std::string& who, const std::string& path = kPath) {
        return call("POST", path + "/borrow", {}, who);
    }
    Answer giveBack(const std::string& who, const std::string& path = kPath) {
        return call("POST", path + "/return", {}, who);
    }
    Answer join(const std::string& who, const std::string& path = kPath) {
        return call("POST", path + "/waitlist", {}, who);
    }
    Answer leave(const std::string& who, const std::string& path = kPath) {
        return call("DELETE", path + "/waitlist", {}, who);
    }
    // Reads the caller's lending state from the title page. A failed status is reported, but the
    // field is still returned.
    Json lending(const std::string& who, const std::string& path = kPath) {
        const Answer shown = call("GET", path, {}, who);
        EXPECT_EQ(shown.status, 200) << shown.body.dump();
        return shown.body["me"]["lending"];
    }
    // The patron's notices of a kind, newest first.
    std::vector<Json> notices(const std::string& who, const std::string& kind) {
        std::vector<Json> found;
        const Answer listed = call("GET", "/notifications", {}, who);  // kept alive while it is read
        // Keeps notices of the requested kind in the order the listing gives them.
        for (const Json& n : listed.body["data"])
            if (n["kind"] == kind) found.push_back(n);
        return found;
    }
    // Changes the licence count as the librarian and fails the test at once if the update is
    // refused.
    void setLicences(int n) { ASSERT_EQ(call("PUT", kPath, {{"total_licenses", n}}, librarian).status, 200); }

    std::string librarian, admin, a, b, c;
};

TEST_F(EbookLendingTest, OneLicenceTravelsFromPatronToPatronOverDays) {
    // Day 1, 10:00: A borrows the only licence.
    const Answer borrowed = borrow(a);
    ASSERT_EQ(borrowed.status, 201) << borrowed.body.dump();
    // A seven-day loan period added to a 10:00 borrow gives a due time seven days later at 10:00.
    EXPECT_EQ(borrowed.body["message"], "Borrowed until Nov 12, 2026, 10:00 AM.");
    const Json& mine = borrowed.body["lending"];
    EXPECT_EQ(mine["can_read"], true);
    EXPECT_EQ(mine["available_licenses"], 0);
    EXPECT_EQ(mine["loan"]["due_at"], "2026-11-12T10:00:00");
    EXPECT_EQ(mine["loan"]["borrowed_at"], "2026-11-05T10:00:00");
    EXPECT_EQ(mine["loan"]["days_left"], 7);
    EXPECT_EQ(mine["loan_days"], 7);
    EXPECT_EQ(mine["waitlist"], nullptr);

    // B finds it out and joins the waitlist; so does C.
    expectRefusal(borrow(b), 422, kAll1Out, "ebook");
    const Answer joined = join(b);
    ASSERT_EQ(joined.status, 201) << joined.body.dump();
    EXPECT_EQ(joined.body["message"], "You're #1 on the waitlist. We'll let you know when a copy is free.");
    // Rank 1 with no offer. waiting counts the places still waiting without an offer.
    EXPECT_EQ(joined.body["lending"]["waitlist"], (Json{{"rank", 1}, {"offer_expires_at", nullptr}, {"waiting", 1}}));
    EXPECT_EQ(join(c).body["message"], "You're #2 on the waitlist. We'll let you know when a copy is free.");
    EXPECT_EQ(lending(b)["can_read"], false);

    // Day 2: A returns; B is offered the licence at once, for 48 hours, with a notice.
    clock->advance(hours(24));
    const Answer returned = giveBack(a);
    ASSERT_EQ(returned.status, 200) << returned.body.dump();
    EXPECT_EQ(returned.body["message"], "eBook returned. Thank you!");
    EXPECT_EQ(returned.body["lending"]["loan"], nullptr);
    const Json offered = lending(b);
    // The offer runs 48 hours from the return, so day 2 at 10:00 becomes day 4 at 10:00. Rank 0
    // marks a place holding an offer, and waiting 1 is C.
    EXPECT_EQ(offered["waitlist"], (Json{{"rank", 0}, {"offer_expires_at", "2026-11-08T10:00:00"}, {"waiting", 1}}));
    EXPECT_EQ(offered["available_licenses"], 1);  // B's own offer leaves the licence free for B
    const Json third = lending(c);
    // The freed licence is set aside for B's offer, so no one else sees it as free.
    EXPECT_EQ(third["available_licenses"], 0);
    EXPECT_EQ(third["waitlist"]["rank"], 1);
    EXPECT_EQ(lending(a)["available_licenses"], 0);
    const auto offers = notices(b, "ebook_available");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0]["title"], "Your eBook is available");
    EXPECT_EQ(offers[0]["body"],
              std::string("A copy of ") + kTitle + " is waiting for you. Borrow it before Nov 8, 10:00 AM.");
    EXPECT_EQ(offers[0]["link"], "/ebook/38");
    EXPECT_TRUE(notices(c, "ebook_available").empty());

    // Day 4, a minute before the claim ends: still B's. The reminder passes do not repeat the notice.
    clock->set(at("2026-11-08 09:59:00"));
    EXPECT_EQ(lending(b)["waitlist"]["rank"], 0);
    // The pass at 09:59 found the offer still running and sent nothing new.
    EXPECT_EQ(notices(b, "ebook_available").size(), 1u);

    // B lets the claim time pass: the first pass after it offers the licence to C.
    clock->set(at("2026-11-08 10:00:30"));
    const Json lapsed = lending(b);
    EXPECT_EQ(lapsed["waitlist"], nullptr);
    EXPECT_EQ(lapsed["available_licenses"], 0);
    // The new offer runs 48 hours from the pass that made it, seconds included, while the notice
    // shows the time only to the minute. waiting drops to 0 because no one else waits.
    EXPECT_EQ(lending(c)["waitlist"], (Json{{"rank", 0}, {"offer_expires_at", "2026-11-10T10:00:30"}, {"waiting", 0}}));
    const auto forC = notices(c, "ebook_available");
    ASSERT_EQ(forC.size(), 1u);
    EXPECT_EQ(forC[0]["body"],
              std::string("A copy of ") + kTitle + " is waiting for you. Borrow it before Nov 10, 10:00 AM.");
    // B's place is gone entirely, so B is refused like any other borrower.
    expectRefusal(borrow(b), 422, kAll1Out, "ebook");

    // C claims it: the place goes with the loan.
    ASSERT_EQ(borrow(c).status, 201);
    // Claiming the offer deletes C's place, and the title has no waitlist rows left.
    EXPECT_EQ(lending(c)["waitlist"], nullptr);
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM ebook_waitlist WHERE ebook_id = 38"), 0);
}

TEST_F(EbookLendingTest, ALoanEndsByItselfAtTheFirstPassAfterItsTime) {
    ASSERT_EQ(borrow(a).status, 201);  // Nov 5, 10:00, for 7 days
    ASSERT_EQ(join(b).status, 201);
    // Seven days left on the day of a seven-day borrow.
    EXPECT_EQ(lending(a)["loan"]["days_left"], 7);

    clock->set(at("2026-11-10 09:00:00"));
    // Two days before the end, the pass sends no reminder.
    EXPECT_TRUE(notices(a, "ebook_expiring").empty());
    // The day before its end, the reminder pass tells the borrower once.
    clock->set(at("2026-11-11 09:00:00"));
    auto reminded = notices(a, "ebook_expiring");
    ASSERT_EQ(reminded.size(), 1u);
    EXPECT_EQ(reminded[0]["title"], "eBook loan ends tomorrow");
    EXPECT_EQ(reminded[0]["body"], std::string("Your loan of ") + kTitle + " ends tomorrow.");
    EXPECT_EQ(reminded[0]["link"], "/ebook/38");
    clock->set(at("2026-11-11 18:00:00"));
    // Later on the same day the reminder is not sent again.
    EXPECT_EQ(notices(a, "ebook_expiring").size(), 1u);

    // Its last day: 0 days left, still open until the moment it was taken.
    clock->set(at("2026-11-12 09:59:00"));
    const Json lastDay = lending(a);
    // On the last day, shortly before the end, days_left is 0 but the loan is still readable.
    EXPECT_EQ(lastDay["loan"]["days_left"], 0);
    EXPECT_EQ(lastDay["can_read"], true);
    clock->set(at("2026-11-12 10:00:00"));
    const Json ended = lending(a);
    EXPECT_EQ(ended["loan"], nullptr);
    EXPECT_EQ(ended["can_read"], false);
    // The loan is closed by the pass at its end time, and returned_at is stamped with that moment.
    EXPECT_EQ(service->db().value("SELECT returned_at FROM ebook_loans WHERE user_id = 3"), "2026-11-12 10:00:00");
    // Its licence went to the waiting patron in the same pass.
    EXPECT_EQ(lending(b)["waitlist"]["rank"], 0);
    EXPECT_EQ(notices(b, "ebook_available").size(), 1u);
}

TEST_F(EbookLendingTest, UpkeepWaitsAMinuteBetweenPasses) {
    ASSERT_EQ(borrow(a).status, 201);
    clock->set(at("2026-11-12 09:59:30"));
    // This request runs an upkeep pass 30 seconds before the loan ends.
    EXPECT_EQ(lending(a)["loan"]["days_left"], 0);  // a pass ran here
    clock->set(at("2026-11-12 10:00:10"));
    // 40 s after the last pass, no new pass runs, so the ended loan still shows.
    EXPECT_NE(lending(a)["loan"], nullptr);  // its end has passed, but the last pass was 40 s ago
    clock->set(at("2026-11-12 10:00:30"));
    // 60 s after the pass at 09:59:30, a pass runs again and closes the loan. Exactly one minute
    // is enough.
    EXPECT_EQ(lending(a)["loan"], nullptr);
}

TEST_F(EbookLendingTest, MoreLicencesGoToSeveralWaitingPatronsInOneRequest) {
    ASSERT_EQ(borrow(a).status, 201);
    ASSERT_EQ(join(b).status, 201);
    ASSERT_EQ(join(c).status, 201);
    const Answer raised = call("PUT", kPath, {{"total_licenses", 3}}, librarian);
    ASSERT_EQ(raised.status, 200) << raised.body.dump();
    // Three licences against one loan leave two free. The two waiting patrons receive them as
    // offers, so none is shown as available.
    EXPECT_EQ(raised.body["data"]["available_licenses"], 0);  // both new licences are on offer
    for (const std::string* who : {&b, &c}) {
        EXPECT_EQ(lending(*who)["waitlist"]["rank"], 0);
        EXPECT_EQ(notices(*who, "ebook_available").size(), 1u);
    }
}

TEST_F(EbookLendingTest, FewerLicencesThanLoansLeaveTheLoansRunning) {
    setLicences(2);
    ASSERT_EQ(borrow(a).status, 201);
    ASSERT_EQ(borrow(b).status, 201);
    ASSERT_EQ(join(c).status, 201);
    // Dropping to one licence while two loans run leaves both loans open.
    setLicences(1);
    EXPECT_NE(lending(a)["loan"], nullptr);
    EXPECT_NE(lending(b)["loan"], nullptr);
    ASSERT_EQ(giveBack(a).status, 200);
    // After A returns, one loan still fills the single licence, so C gets no offer.
    EXPECT_EQ(lending(c)["waitlist"]["rank"], 1);  // still one loan on the one licence
    ASSERT_EQ(giveBack(b).status, 200);
    EXPECT_EQ(lending(c)["waitlist"]["rank"], 0);
}

TEST_F(EbookLendingTest, OffersGoByPositionAndRanksCountOnlyWaitingPlaces) {
    setLicences(3);
    // With three licences and three loans, the four patrons who join all wait.
    std::string d = signIn(number(9)), e = signIn(number(10)), f = signIn(number(11)), g = signIn(number(4));
    for (const std::string* who : {&a, &b, &g}) ASSERT_EQ(borrow(*who).status, 201);
    for (const std::string* who : {&c, &d, &e, &f}) ASSERT_EQ(join(*who).status, 201);
    ASSERT_EQ(giveBack(a).status, 200);
    ASSERT_EQ(giveBack(b).status, 200);
    // Two returns free two licences, offered to the first two places in join order. e is then
    // first of those still waiting, and f is second.
    EXPECT_EQ(lending(c)["waitlist"]["rank"], 0);
    EXPECT_EQ(lending(d)["waitlist"]["rank"], 0);
    EXPECT_EQ(lending(e)["waitlist"]["rank"], 1);
    EXPECT_EQ(lending(f)["waitlist"], (Json{{"rank", 2}, {"offer_expires_at", nullptr}, {"waiting", 2}}));

    // Leaving while holding an offer passes it on at once.
    ASSERT_EQ(join(a).status, 201);
    // Leaving while holding an offer hands it to the next waiting place in the same request. a,
    // who joined last, moves up behind f.
    const Answer left = leave(c);
    ASSERT_EQ(left.status, 200) << left.body.dump();
    EXPECT_EQ(left.body["message"], "You left the waitlist.");
    EXPECT_EQ(left.body["lending"]["waitlist"], nullptr);
    EXPECT_EQ(lending(e)["waitlist"]["rank"], 0);
    EXPECT_EQ(lending(f)["waitlist"]["rank"], 1);
    EXPECT_EQ(lending(a)["waitlist"]["rank"], 2);
}

TEST_F(EbookLendingTest, RankIsThePlaceAmongThoseStillWaiting) {
    // Places at positions 2 and 4 wait, 3 holds an offer, 5 is the caller's: rank 3.
    setLicences(1);
    // Patron 11 holds the only licence, so the inserted places cannot be offered a free copy.
    ASSERT_EQ(borrow(signIn(number(11))).status, 201);
    // Writes places straight into the table. Offered places get both the notice and expiry stamps,
    // while waiting places get neither.
    auto place = [&](int64_t user, int position, bool offered) {
        service->db().run(
            "INSERT INTO ebook_waitlist (user_id, ebook_id, position, notified_at, expires_at, created_at, "
            "updated_at) VALUES (?, 38, ?, ?, ?, '2026-11-05 09:00:00', '2026-11-05 09:00:00')",
            {user, position, offered ? Json("2026-11-05 09:00:00") : Json(nullptr),
             offered ? Json("2026-11-07 09:00:00") : Json(nullptr)});
    };
    place(5, 2, false);
    place(6, 3, true);
    place(9, 4, false);
    place(3, 5, false);
    // Positions 2 and 4 wait ahead of the caller's 5, and position 3 holds an offer and is not
    // counted, so the rank is 2 + 1 = 3. waiting counts the three places at 2, 4 and 5.
    EXPECT_EQ(lending(a)["waitlist"], (Json{{"rank", 3}, {"offer_expires_at", nullptr}, {"waiting", 3}}));
}

TEST_F(EbookLendingTest, RefusalsInTheirOrder) {
    const std::string free = "/ebooks/1";
    const char* const kFree = "This eBook is free to read — there is no need to borrow it.";
    const char* const kStaff = "Librarians can read every eBook without borrowing it.";
    struct Case {
        const char* name;
        std::function<Answer()> request;
        const char* message;
    };
    // The free-title check comes before the staff check: a librarian borrowing a free title gets
    // the free-title message.
    const Case cases[] = {
        {"borrow a free title", [&] { return borrow(a, free); }, kFree},
        {"join for a free title", [&] { return join(a, free); }, kFree},
        {"staff free title first", [&] { return borrow(librarian, free); }, kFree},
        {"librarian borrows", [&] { return borrow(librarian); }, kStaff},
        {"administrator joins", [&] { return join(admin); }, kStaff},
        {"return without a loan", [&] { return giveBack(a); }, "You don't have this eBook on loan."},
        {"leave without a place", [&] { return leave(a); }, "You're not on the waitlist for this eBook."},
        {"join with a copy free", [&] { return join(a); }, "A copy is free right now — borrow it instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusal(c.request(), 422, c.message, "ebook");
    }
    // Staff read the lent title without any loan.
    EXPECT_EQ(lending(librarian)["can_read"], true);

    ASSERT_EQ(borrow(a).status, 201);
    // Once A has a loan, a second borrow and a join are both refused with messages about the
    // existing loan.
    expectRefusal(borrow(a), 422, "You already borrowed this eBook.", "ebook");
    expectRefusal(join(a), 422, "You already have this eBook on loan.", "ebook");
    ASSERT_EQ(join(b).status, 201);
    expectRefusal(join(b), 422, "You're already on the waitlist for this eBook.", "ebook");

    // The card before the fines; each refusal writes nothing.
    service->db().run("UPDATE users SET valid_until = '2026-11-04 00:00:00' WHERE id = 6");
    // The expired-card refusal comes first for borrowing, for joining, and for a second title too.
    expectRefusal(borrow(c), 422, "Your library card has expired. Please renew it at the desk.", "ebook");
    expectRefusal(join(c), 422, "Your library card has expired. Please renew it at the desk.", "ebook");
    expectRefusal(borrow(c, "/ebooks/39"), 422, "Your library card has expired. Please renew it at the desk.", "ebook");
    // The refused join left no waitlist row behind.
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM ebook_waitlist WHERE user_id = 6"), 0);

    // An unknown title gives 404 for every action, before any lending rule is checked.
    for (const char* path : {"/ebooks/999/borrow", "/ebooks/999/return", "/ebooks/999/waitlist"})
        expectRefusal(call("POST", path, {}, a), 404, "Not found.");
    expectRefusal(call("DELETE", "/ebooks/999/waitlist", {}, a), 404, "Not found.");
    // Without a token the request is refused as unauthenticated.
    expectRefusal(call("POST", "/ebooks/38/borrow"), 401, "Unauthenticated.");
}

TEST_F(EbookLendingTest, FinesExactlyAtTheCeilingStillBorrow) {
    // User 7 owes one fine; at the ceiling they borrow, one cent above it they do not.
    const std::string owing = signIn(number(7));
    // A debt of exactly 100.00 still borrows. The tests treat that amount as the ceiling.
    service->db().run("UPDATE fines SET amount = 100.00 WHERE user_id = 7");
    ASSERT_EQ(borrow(owing, "/ebooks/39").status, 201);
    service->db().run("UPDATE fines SET amount = 100.01 WHERE user_id = 7");
    // One cent more and the refusal quotes the full unpaid amount.
    expectRefusal(borrow(owing), 422,
                  "You have ₱100.01 in unpaid fines. Please settle them at the desk before borrowing.", "ebook");
    // Returning never asks.
    EXPECT_EQ(giveBack(owing, "/ebooks/39").status, 200);
}

TEST_F(EbookLendingTest, TheLoanLimitRefusesBorrowingButNotJoining) {
    ASSERT_EQ(borrow(a).status, 201);
    ASSERT_EQ(call("PUT", "/admin/settings", {{"values", {{"max_ebook_loans", 0}}}}, admin).status, 200);
    // A limit of 0 refuses any borrow, yet joining the waitlist still succeeds.
    expectRefusal(borrow(b), 422, "You can borrow up to 0 eBooks at a time. Return one first.", "ebook");
    EXPECT_EQ(join(b).status, 201);

    ASSERT_EQ(call("PUT", "/admin/settings", {{"values", {{"max_ebook_loans", 1}}}}, admin).status, 200);
    // With a limit of 1, A's open loan on title 38 blocks a borrow of title 39.
    expectRefusal(borrow(a, "/ebooks/39"), 422, "You can borrow up to 1 eBooks at a time. Return one first.", "ebook");
}

TEST_F(EbookLendingTest, TitlesOwnLoanPeriodAndLendableOnlineTitles) {
    // Makes the free title lendable with its own three-day period, which overrides the library's
    // seven.
    ASSERT_EQ(call("PUT", "/ebooks/1", {{"is_lendable", true}, {"loan_days", 3}}, librarian).status, 200);
    const Answer borrowed = borrow(a, "/ebooks/1");
    ASSERT_EQ(borrowed.status, 201) << borrowed.body.dump();
    EXPECT_EQ(borrowed.body["message"], "Borrowed until Nov 8, 2026, 10:00 AM.");
    EXPECT_EQ(borrowed.body["lending"]["loan_days"], 3);
    // Once lendable, the title can no longer be opened without a loan. B has none, so the result
    // is 403.
    expectRefusal(call("POST", "/ebooks/1/open", {}, b), 403, "Borrow this eBook first to read it.");
    clock->set(at("2026-11-05 15:45:00"));
    // The due time keeps the borrow's minute, 15:45 plus seven days, because title 39 uses the
    // library's period.
    EXPECT_EQ(borrow(b, "/ebooks/39").body["message"], "Borrowed until Nov 12, 2026, 3:45 PM.");
}

TEST_F(EbookLendingTest, AFailingNoticeSkipsOnlyItself) {
    // Two loans end tomorrow; the store refuses B's notice. A is still told, and requests go on.
    ASSERT_EQ(borrow(a).status, 201);
    ASSERT_EQ(borrow(b, "/ebooks/39").status, 201);
    // Aborts every notice-log insert for user 5 only, so B's notice fails while A's goes through.
    service->db().exec(
        "CREATE TRIGGER refuse_b BEFORE INSERT ON notification_logs WHEN NEW.user_id = 5 "
        "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
    clock->set(at("2026-11-11 08:00:00"));
    // The notices request still succeeds, showing that the failed notice did not stop the pass or
    // the request.
    EXPECT_EQ(notices(a, "ebook_expiring").size(), 1u);
    EXPECT_TRUE(notices(b, "ebook_expiring").empty());
    service->db().exec("DROP TRIGGER refuse_b");
    clock->set(at("2026-11-11 08:05:00"));
    // Five minutes later the next pass sends B's notice, which was never recorded as sent.
    EXPECT_EQ(notices(b, "ebook_expiring").size(), 1u);  // the next pass tries again
}

TEST_F(EbookLendingTest, AFailingTitleInTheExpiryPassIsUndoneAndTriedAgain) {
    ASSERT_EQ(borrow(a).status, 201);
    ASSERT_EQ(join(b).status, 201);
    // Any attempt to mark a waitlist place as offered aborts, so the expiry pass fails for this
    // title.
    service->db().exec(
        "CREATE TRIGGER refuse_offer BEFORE UPDATE OF notified_at ON ebook_waitlist "
        "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
    clock->set(at("2026-11-12 10:01:00"));
    // The pass failed for the title: its loan stays open (rolled back with the failed offer).
    EXPECT_NE(lending(a)["loan"], nullptr);
    service->db().exec("DROP TRIGGER refuse_offer");
    clock->set(at("2026-11-12 10:02:00"));
    // A minute later, with the trigger dropped, the pass repeats: the loan ends and B receives the
    // offer.
    EXPECT_EQ(lending(a)["loan"], nullptr);
    EXPECT_EQ(lending(b)["waitlist"]["rank"], 0);
}

}  // namespace
}  // namespace tomewright::testing
