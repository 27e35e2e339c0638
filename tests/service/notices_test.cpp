// Notices: sending once, the user's own notice list, and the reminder pass over several days.
#include <gtest/gtest.h>

#include <regex>

#include "service/core/dates.h"
#include "service/core/values.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Day one is the demo's built-on day, Thursday 2026-11-05. Patron 4's loan is due in six days,
// so the upkeep passes of these tests leave that patron's notices alone.
class NoticesTest : public ServiceTest {
protected:
    // Token for patron 4, passed to every call below. Signing in is itself a request, so building
    // this field already runs the first upkeep pass of day one at the fixture clock's time.
    std::string patron = signIn(number(4));

    // Runs an upkeep pass at that local time (any request starts one when a minute has passed).
    void passAt(const std::string& when) {
        // The clock moves before the request because the pass reads the time when it starts. Two
        // calls less than a minute apart would run only one pass between them.
        clock->set(at(when));
        // This request is chosen only because it needs a signed-in user and changes nothing. Its
        // answer is ignored, since the point is the pass it sets off.
        call("GET", "/notifications/unread-count", {}, patron);
    }
    // Keys are the once-only marks the notice sender logs. Ordering by id gives send order, and
    // the tests compare against that order.
    std::vector<std::string> keysOf(int64_t userId) {
        std::vector<std::string> keys;
        for (const Row& row :
             service->db().all("SELECT key FROM notification_logs WHERE user_id = ? ORDER BY id", {userId}))
            keys.push_back(row["key"]);
        return keys;
    }
    // The user's notices as (title, body), oldest first.
    std::vector<std::pair<std::string, std::string>> noticesOf(int64_t userId) {
        // Sorting by created_at and then rowid keeps notices made in the same second in the order
        // they were inserted. Several reminders in one pass share a timestamp.
        std::vector<std::pair<std::string, std::string>> out;
        for (const Row& row : service->db().all(
                 "SELECT data FROM notifications WHERE notifiable_id = ? ORDER BY created_at, rowid", {userId})) {
            // The data column holds JSON text, so it is parsed before title and body are read out
            // of it.
            Json data = Json::parse(row["data"].get<std::string>());
            out.emplace_back(data["title"], data["body"]);
        }
        return out;
    }
    // Follows the loan to its copy and the copy to its book, giving the title that reminder texts
    // quote.
    std::string titleOfLoan(int64_t loanId) {
        return service->db()
            .value(
                "SELECT b.title FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                "JOIN books b ON b.id = c.book_id WHERE l.id = ?",
                {loanId})
            .get<std::string>();
    }
    // Writes a notice row directly, without notifyOnce, so no key is logged for it. Both
    // timestamps take createdAt. The two type strings match what the service itself writes, as
    // checked in EachKeySendsOneNoticeEver.
    void addNotice(int64_t userId, const std::string& id, const std::string& data, const std::string& createdAt) {
        service->db().run(
            "INSERT INTO notifications (id, type, notifiable_type, notifiable_id, data, created_at, updated_at) "
            "VALUES (?, 'App\\Notifications\\LibraryNotice', 'App\\Models\\User', ?, ?, ?, ?)",
            {id, userId, data, createdAt, createdAt});
    }
};

// Both helpers accept a bare date or a date with a time, and the time part plays no role. The leap
// day 2028-02-29 is accepted. Empty text gives empty text, and the impossible 2026-02-30 is
// returned as written rather than rolled into March.
TEST(NoticeTexts, DatesReadAsMonthDayAndWeekday) {
    struct Case {
        const char* stored;
        const char* monthDay;
        const char* weekday;
    };
    // Streaming c.stored with each expectation names the failing case in the test output.
    for (const Case& c : std::vector<Case>{{"2026-11-05 23:59:59", "Nov 5", "Thursday, Nov 5"},
                                           {"2026-11-08", "Nov 8", "Sunday, Nov 8"},
                                           {"2027-01-01 00:00:00", "Jan 1", "Friday, Jan 1"},
                                           {"2028-02-29", "Feb 29", "Tuesday, Feb 29"},
                                           {"2026-12-31 10:00:00", "Dec 31", "Thursday, Dec 31"},
                                           {"", "", ""},
                                           {"2026-02-30", "2026-02-30", "2026-02-30"}}) {
        EXPECT_EQ(monthDayText(c.stored), c.monthDay) << c.stored;
        EXPECT_EQ(weekdayMonthDayText(c.stored), c.weekday) << c.stored;
    }
}

// notifyOnce returns true only when it wrote a notice and logged its key.
TEST_F(NoticesTest, EachKeySendsOneNoticeEver) {
    EXPECT_TRUE(Notices(service->library()).notifyOnce("test:1", 4, "due_soon", "Due tomorrow", "Soon.", "/shelf"));
    // The second call has other text and a null link, and still writes nothing, because the key
    // alone decides.
    EXPECT_FALSE(Notices(service->library()).notifyOnce("test:1", 4, "due_soon", "Other", "Other.", nullptr));
    EXPECT_EQ(keysOf(4), std::vector<std::string>{"test:1"});

    Answer list = call("GET", "/notifications", {}, patron);
    ASSERT_EQ(list.status, 200) << list.body.dump();
    ASSERT_EQ(list.body["data"].size(), 1u);
    const Json& notice = list.body["data"][0];
    // The id is random, so only its form is checked: a version-4 UUID with 4 opening the third
    // group and 8, 9, a or b opening the fourth. The id is then copied into the expected object
    // below.
    EXPECT_TRUE(std::regex_match(notice["id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << notice["id"];
    // created_at comes back with a T separator. It is the fixture clock's 10:00 on day one,
    // because that is when notifyOnce ran.
    EXPECT_EQ(notice, (Json{{"id", notice["id"]},
                            {"kind", "due_soon"},
                            {"title", "Due tomorrow"},
                            {"body", "Soon."},
                            {"link", "/shelf"},
                            {"read_at", nullptr},
                            {"created_at", "2026-11-05T10:00:00"}}));
    // The stored row keeps the same type strings that addNotice writes, so rows from both paths
    // are read alike.
    Row stored = service->db().get("SELECT type, notifiable_type FROM notifications WHERE id = ?", {notice["id"]});
    EXPECT_EQ(stored["type"], "App\\Notifications\\LibraryNotice");
    EXPECT_EQ(stored["notifiable_type"], "App\\Models\\User");

    // A key never goes out twice, even to someone else.
    EXPECT_FALSE(Notices(service->library()).notifyOnce("test:1", 11, "info", "T", "B", nullptr));
    // Patron 11 gets nothing, because a logged key blocks every user and not just the first
    // recipient.
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM notifications WHERE notifiable_id = 11"), 0);
}

// Missing fields fall back to kind "info", empty title and body, and a null link. Data that is not
// JSON at all gives an all-default record instead of an error. The list is newest first, so "a"
// (09:00) comes before "b" (08:00).
TEST_F(NoticesTest, RecordFillsInWhatTheStoredDataLacks) {
    addNotice(4, "a", R"({"title":"Hello","body":"There."})", "2026-11-05 09:00:00");
    addNotice(4, "b", "not json", "2026-11-05 08:00:00");
    // data[0] is notice "a", which has a title but no kind or link.
    Json data = call("GET", "/notifications", {}, patron).body["data"];
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0]["kind"], "info");
    EXPECT_EQ(data[0]["title"], "Hello");
    EXPECT_TRUE(data[0]["link"].is_null());
    EXPECT_EQ(data[1], (Json{{"id", "b"},
                             {"kind", "info"},
                             {"title", ""},
                             {"body", ""},
                             {"link", nullptr},
                             {"read_at", nullptr},
                             {"created_at", "2026-11-05T08:00:00"}}));
}

// Thirty-one notices are made at 10:00 through 10:30 on the 1st. The list keeps the thirty newest,
// so n0 at 10:00 drops out. The unread count still covers all 31 and leaves out patron 11's
// notice.
TEST_F(NoticesTest, ListShowsTheThirtyNewestOwnNoticesAndCountsAllUnread) {
    for (int i = 0; i < 31; ++i)
        addNotice(4, "n" + std::to_string(i), R"({"kind":"info"})", "2026-11-01 10:" + zeroPad(i, 2) + ":00");
    addNotice(11, "theirs", R"({"kind":"info"})", "2026-11-05 11:00:00");

    Answer list = call("GET", "/notifications", {}, patron);
    ASSERT_EQ(list.body["data"].size(), 30u);
    EXPECT_EQ(list.body["data"][0]["id"], "n30");
    EXPECT_EQ(list.body["data"][29]["id"], "n1");
    // The list answer carries the same unread total as the dedicated count route.
    EXPECT_EQ(list.body["unread"], 31);
    EXPECT_EQ(call("GET", "/notifications/unread-count", {}, patron).body, (Json{{"unread", 31}}));
}

// Reading a notice stamps read_at only when it is empty. Read-all stamps only notices that are
// still unread.
TEST_F(NoticesTest, ReadingKeepsTheFirstReadTime) {
    addNotice(4, "first", R"({"kind":"info"})", "2026-11-05 08:00:00");
    addNotice(4, "second", R"({"kind":"info"})", "2026-11-05 09:00:00");

    clock->set(at("2026-11-05 12:00:00"));
    Answer read = call("POST", "/notifications/first/read", {}, patron);
    ASSERT_EQ(read.status, 200) << read.body.dump();
    // A single read answers with the updated record and the user's remaining unread count.
    EXPECT_EQ(read.body["data"]["read_at"], "2026-11-05T12:00:00");
    EXPECT_EQ(read.body["unread"], 1);

    clock->set(at("2026-11-05 15:00:00"));
    Answer again = call("POST", "/notifications/first/read", {}, patron);
    // At 15:00 the second read leaves read_at at 12:00, and the unread count does not drop again.
    EXPECT_EQ(again.body["data"]["read_at"], "2026-11-05T12:00:00");
    EXPECT_EQ(again.body["unread"], 1);

    // Read-all answers with the new count only, with no data.
    Answer all = call("POST", "/notifications/read-all", {}, patron);
    EXPECT_EQ(all.body, (Json{{"unread", 0}}));
    // Read-all sets read_at and updated_at together to the current clock, 15:00, on the notice it
    // marks.
    Row second = service->db().get("SELECT read_at, updated_at FROM notifications WHERE id = 'second'");
    EXPECT_EQ(second["read_at"], "2026-11-05 15:00:00");
    EXPECT_EQ(second["updated_at"], "2026-11-05 15:00:00");
    EXPECT_EQ(service->db().value("SELECT read_at FROM notifications WHERE id = 'first'"), "2026-11-05 12:00:00");
    EXPECT_EQ(call("GET", "/notifications/unread-count", {}, patron).body["unread"], 0);
}

// Another user's notice and an id that no notice has both get the same 404, so the answer does not
// tell the two apart. Read-all only touches the caller's own notices.
TEST_F(NoticesTest, OtherUsersNoticesAreNotFound) {
    addNotice(11, "theirs", R"({"kind":"info"})", "2026-11-05 08:00:00");
    expectRefusal(call("POST", "/notifications/theirs/read", {}, patron), 404, "Not found.");
    expectRefusal(call("POST", "/notifications/nothing/read", {}, patron), 404, "Not found.");
    call("POST", "/notifications/read-all", {}, patron);
    EXPECT_TRUE(service->db().value("SELECT read_at FROM notifications WHERE id = 'theirs'").is_null());
    // Without a token argument the call goes out unauthenticated.
    expectRefusal(call("GET", "/notifications"), 401, "Unauthenticated.");
}

// Both routes answer as if they had succeeded, but the device_tokens table stays empty.
TEST_F(NoticesTest, DeviceTokensAreAcceptedAndNotStored) {
    Answer added = call("POST", "/device-tokens", {{"token", "abc"}, {"platform", "android"}}, patron);
    EXPECT_EQ(added.status, 201);
    EXPECT_EQ(added.body, (Json{{"ok", true}}));
    // For DELETE the token travels as a query parameter, the fifth argument.
    Answer removed = call("DELETE", "/device-tokens", {}, patron, {{"token", "abc"}});
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body, (Json{{"ok", true}}));
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM device_tokens"), 0);
}

// Keys show the scheme. Due notices carry the days left (2, 1, 0), and overdue notices carry the
// date of the pass, which lets them repeat. On the 9th, loan 9 is four days late and loan 12 one
// day late, so both get an overdue notice.
TEST_F(NoticesTest, ReminderPassSendsEachDueAndOverdueNoticeOnce) {
    // Patron 3 has loan 9 due on day one (Thursday the 5th) and loan 12 due on Sunday the 8th.
    // The sign-in above ran day one's pass; each later day gets two passes.
    for (const char* day : {"2026-11-05", "2026-11-06", "2026-11-07", "2026-11-08", "2026-11-09"}) {
        // The 10:30 pass sends each day's notices. The 18:00 pass finds every key already logged
        // and adds nothing.
        passAt(std::string(day) + " 10:30:00");
        passAt(std::string(day) + " 18:00:00");
    }
    // On the 6th loan 9's overdue notice comes before loan 12's two-day notice, and the same order
    // holds on the 9th. Loan 9's next overdue notice falls three days after its first, on the 9th.
    EXPECT_EQ(keysOf(3),
              (std::vector<std::string>{"loan:9:due:0", "loan:9:overdue:2026-11-06", "loan:12:due:2", "loan:12:due:1",
                                        "loan:12:due:0", "loan:9:overdue:2026-11-09", "loan:12:overdue:2026-11-09"}));
    // Titles are quoted with the curly quotes U+201C and U+201D, as the notice texts write them.
    const std::string nine = "\u201C" + titleOfLoan(9) + "\u201D", twelve = "\u201C" + titleOfLoan(12) + "\u201D";
    using Notice = std::pair<std::string, std::string>;
    // The fine grows by ₱5.00 per day late: one day gives ₱5.00 and four days give ₱20.00. A "Due
    // in N days" notice names the weekday and date, while "tomorrow" and "today" do not.
    EXPECT_EQ(noticesOf(3), (std::vector<Notice>{
                                {"Due today", nine + " is due back today. Return it at the QR Desk to avoid a fine."},
                                {"Overdue book", nine + " is 1 day late. Fine so far: ₱5.00. Please return it soon."},
                                {"Due in 2 days", twelve + " is due back on Sunday, Nov 8."},
                                {"Due tomorrow", twelve + " is due back tomorrow."},
                                {"Due today", twelve + " is due back today. Return it at the QR Desk to avoid a fine."},
                                {"Overdue book", nine + " is 4 days late. Fine so far: ₱20.00. Please return it soon."},
                                {"Overdue book", twelve + " is 1 day late. Fine so far: ₱5.00. Please return it soon."},
                            }));

    // The newest notice is one of the two overdue notices made at 10:30 on the 9th. Overdue
    // notices link to /shelf.
    Json latest = call("GET", "/notifications", {}, signIn(number(3))).body["data"][0];
    EXPECT_EQ(latest["kind"], "overdue");
    EXPECT_EQ(latest["link"], "/shelf");
    EXPECT_EQ(latest["created_at"], "2026-11-09T10:30:00");
}

// The trigger makes every insert for patron 3 fail inside the database, so the pass meets a
// failure partway through its work.
TEST_F(NoticesTest, OneFailingReminderSkipsOnlyItself) {
    // The store refuses every notice for patron 3; the other borrowers still hear from the pass.
    service->db().run(
        "CREATE TRIGGER refuse_notice BEFORE INSERT ON notifications WHEN NEW.notifiable_id = 3 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The count of other users' keys is taken before the pass so the pass's additions can be seen.
    const Json othersBefore = service->db().value("SELECT COUNT(*) FROM notification_logs WHERE user_id <> 3");
    const std::vector<std::string> keysBefore = keysOf(3);
    ::testing::internal::CaptureStderr();
    // On the 9th the pass would owe patron 3 two overdue notices, and both inserts are aborted by
    // the trigger.
    passAt("2026-11-09 10:30:00");
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The failure is reported on standard error with this text rather than stopping the request.
    EXPECT_NE(log.find("Local maintenance failed"), std::string::npos);
    EXPECT_EQ(keysOf(3), keysBefore);  // no key logged without its notice
    // Other borrowers still gained keys in the same pass, so the pass went on past patron 3's
    // failures.
    EXPECT_GT(service->db().value("SELECT COUNT(*) FROM notification_logs WHERE user_id <> 3").get<int64_t>(),
              othersBefore.get<int64_t>());
}

// The setting is the repeat gap in days, stored in demo_meta. With "3", loan 9 due on the 5th is
// noticed 1, 4 and 7 days late, on the 6th, 9th and 12th. A value of 0 acts like 1.
TEST_F(NoticesTest, OverdueNoticesRepeatEveryConfiguredNumberOfDays) {
    struct Case {
        const char* every;
        std::vector<int> daysLate;  // of loan 9 over its first week late
    };
    for (const Case& c : std::vector<Case>{{"3", {1, 4, 7}},
                                           {"2", {1, 3, 5, 7}},
                                           {"1", {1, 2, 3, 4, 5, 6, 7}},
                                           {"0", {1, 2, 3, 4, 5, 6, 7}}}) {  // below 1 counts as 1
        // Clearing both logs and notices lets every case start with no keys, so the first overdue
        // notice is sent again.
        service->db().run("DELETE FROM notification_logs");
        service->db().run("DELETE FROM notifications");
        // INSERT OR REPLACE overwrites the previous case's setting for the same key.
        service->db().run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES ('overdue_reminder_days', ?)",
                          {c.every});
        std::vector<std::string> expected;
        // Loan 9 is due on the 5th, so n days late falls on day 5 + n of November.
        for (int n : c.daysLate) expected.push_back("loan:9:overdue:2026-11-" + zeroPad(5 + n, 2));
        // One pass a day at 09:00, from one through seven days late.
        for (int n = 1; n <= 7; ++n) passAt("2026-11-" + zeroPad(5 + n, 2) + " 09:00:00");

        std::vector<std::string> overdue;
        for (const std::string& key : keysOf(3))
            if (key.rfind("loan:9:overdue:", 0) == 0) overdue.push_back(key);
        EXPECT_EQ(overdue, expected) << "every " << c.every;
        restart();  // the next case goes back in time, which a running service would not do
    }
}

// The reservation is ready from 10:00 on day one and held until the end of the 8th. Writing it
// directly sends nothing by itself.
TEST_F(NoticesTest, HeldReservationGetsItsReadyNoticeAndALastCall) {
    // A copy set aside at reservation time: no notice until the next pass.
    const int64_t reservation =
        service->db()
            .run(
                "INSERT INTO reservations (user_id, book_id, status, position, ready_at, expires_at, created_at, "
                "updated_at) VALUES (4, 7, 'ready', 1, '2026-11-05 10:00:00', '2026-11-08 23:59:59', "
                "'2026-11-05 10:00:00', '2026-11-05 10:00:00')")
            .lastId;
    const std::string title =
        "\u201C" + service->db().value("SELECT title FROM books WHERE id = 7").get<std::string>() + "\u201D";
    // Only patron 4's keys are checked, and patron 4's loan is not yet due, so any key here would
    // come from the reservation.
    EXPECT_TRUE(keysOf(4).empty());

    // The 10:05 pass sends the ready notice. The expiring notice goes out on the 7th, the day
    // before the hold ends, and the 17:00 pass that day adds nothing.
    for (const char* when :
         {"2026-11-05 10:05:00", "2026-11-06 09:00:00", "2026-11-07 09:00:00", "2026-11-07 17:00:00"})
        passAt(when);
    const std::string id = std::to_string(reservation);
    // Each reservation has one key for being ready and one for its last call, so each notice goes
    // out once.
    EXPECT_EQ(keysOf(4), (std::vector<std::string>{"reservation:" + id + ":ready", "reservation:" + id + ":expiring"}));

    // The list is newest first, so data[1] is the ready notice and data[0] the last call.
    Json data = call("GET", "/notifications", {}, patron).body["data"];
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1]["kind"], "reservation_ready");
    EXPECT_EQ(data[1]["title"], "Your reserved book is ready");
    EXPECT_EQ(data[1]["body"], title + " is on the hold shelf for you until Nov 8. Show your card at the QR Desk.");
    EXPECT_EQ(data[1]["link"], "/book/7");
    EXPECT_EQ(data[0]["kind"], "reservation_expiring");
    EXPECT_EQ(data[0]["title"], "Pick up your reserved book");
    EXPECT_EQ(data[0]["body"], title + " is held for you until tomorrow. After that it goes to the next person.");
    EXPECT_EQ(data[0]["link"], "/shelf");

    // A reservation that has gone by the time its notice is due is skipped quietly.
    Reservations(service->library()).sendReadyNotice(Json{{"id", 424242}});
    // The look-up by id finds no reservation row, so no key or notice is added.
    EXPECT_EQ(keysOf(4).size(), 2u);
}

}  // namespace
}  // namespace tomewright::testing
