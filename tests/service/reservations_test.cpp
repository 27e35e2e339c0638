// The reservation queue through the request router: reserving with every refusal, the patron's
// and the staff lists, cancelling, and copies handed on as they come free over several days.
#include <functional>

#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Adds helpers to ServiceTest that reach past the router into the database. Each case can then
// build its shelf, loans and settings directly and judge the router's answers against the rows
// that result.
class ReservationQueueTest : public ServiceTest {
public:  // the case tables' arrange steps call these
    // Demo patrons with active cards and no fines above the ceiling.
    static constexpr int64_t kAna = 3, kBen = 4, kCora = 5, kDan = 6;
    // Used only as the patron whose card has expired, in the refusal table.
    static constexpr int64_t kExpiredCard = 8;

    Database& db() { return service->db(); }

    // A title of our own with `copies` copies on the shelf, so the demo loans do not interfere.
    int64_t addBook(int copies, const std::string& title = "The Queue Test") {
        // The book row is inserted first so its id can key the copies. With copies set to 0 the
        // title exists but has nothing to lend, which several refusal cases need.
        const int64_t id = db().run(
                                   "INSERT INTO books (title, author, created_at, updated_at) VALUES (?, 'Tester', "
                                   "'2026-11-01 09:00:00', '2026-11-01 09:00:00')",
                                   {title})
                               .lastId;
        for (int i = 1; i <= copies; ++i) addCopy(id);
        return id;
    }
    int64_t addCopy(int64_t bookId) {
        // The counter is function-static, so it keeps counting across every fixture instance in
        // the run and each accession number it writes stays distinct.
        static int serial = 0;
        return db()
            .run(
                "INSERT INTO book_copies (book_id, accession_number, withdrawn, created_at, updated_at) "
                "VALUES (?, ?, 0, '2026-11-01 09:00:00', '2026-11-01 09:00:00')",
                {bookId, "RQ-" + std::to_string(++serial)})
            .lastId;
    }
    // An open loan of one of the book's shelf copies.
    int64_t lend(int64_t bookId, int64_t userId) {
        // Picks any copy that is not withdrawn and has no open loan. Reservation holds are not
        // consulted, so a copy set aside for someone can still be lent here. The caller must leave
        // at least one such copy.
        Json copy = db().value(
            "SELECT c.id FROM book_copies c WHERE c.book_id = ? AND c.withdrawn = 0 AND NOT EXISTS "
            "(SELECT 1 FROM loans l WHERE l.book_copy_id = c.id AND l.returned_at IS NULL) LIMIT 1",
            {bookId});
        const std::string now = service->library().calendar().now();
        // The loan is due seven days ahead at midnight and is recorded as checked out by account
        // 2, the staff account the case tables also use.
        return db()
            .run(
                "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, checked_out_by, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, 2, ?, ?)",
                {copy, userId, now, service->library().calendar().dateInDays(7) + " 00:00:00", now, now})
            .lastId;
    }
    // Closes a loan and hands the copy on, as the desk's return does.
    std::vector<Row> giveBack(int64_t loanId) {
        // Runs inside one transaction so the return and the hand-on land together. The answer is
        // the list of reservations that promoteNext made ready, which the queue test counts.
        return db().transaction([&] {
            // The loan is closed before promoteNext runs, so the returned copy is already off loan
            // when the queue looks for a free one.
            db().run("UPDATE loans SET returned_at = ? WHERE id = ?", {service->library().calendar().now(), loanId});
            int64_t bookId = db().value(
                                     "SELECT c.book_id FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                                     "WHERE l.id = ?",
                                     {loanId})
                                 .get<int64_t>();
            return Reservations(service->library()).promoteNext(bookId);
        });
    }
    void setSetting(const std::string& key, const std::string& value) {
        // INSERT OR REPLACE overwrites a key set earlier, so a case can change a setting the loop
        // has just reset.
        db().run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES (?, ?)", {key, value});
    }
    // Signs each patron in once per test and reuses the token, keyed by user id in tokens_.
    std::string token(int64_t userId) {
        auto it = tokens_.find(userId);
        if (it != tokens_.end()) return it->second;
        return tokens_[userId] = signIn(number(userId));
    }
    Answer reserve(int64_t userId, int64_t bookId) {
        return call("POST", "/books/" + std::to_string(bookId) + "/reserve", Json::object(), token(userId));
    }
    Answer cancel(int64_t userId, int64_t reservationId) {
        return call("POST", "/reservations/" + std::to_string(reservationId) + "/cancel", Json::object(),
                    token(userId));
    }
    Row reservation(int64_t id) { return db().get("SELECT * FROM reservations WHERE id = ?", {id}); }
    // Expects the query to yield a single integer, such as a COUNT(*).
    int64_t count(const std::string& sql, const Params& params = {}) { return db().value(sql, params).get<int64_t>(); }
    // The ready notices a patron has received, newest last.
    std::vector<Json> readyNotices(int64_t userId) {
        std::vector<Json> out;
        for (const Row& row :
             db().all("SELECT data FROM notifications WHERE notifiable_id = ? ORDER BY created_at, rowid", {userId})) {
            Json data = Json::parse(row["data"].get<std::string>());
            // Other notice kinds are skipped, so a patron's other notices never show up here.
            if (data["kind"] == "reservation_ready") out.push_back(data);
        }
        return out;
    }
    // Moves the clock and sends one request, which runs the upkeep round first.
    void passTimeTo(const std::string& local) {
        clock->set(at(local));
        // The answer is discarded because the request only serves to trigger upkeep at the new
        // time. It always goes out under kAna's token, whichever patron the test is about.
        call("GET", "/my-reservations", Json::object(), token(kAna));
    }

    // Cache behind token(), living as long as one test's fixture.
    std::map<int64_t, std::string> tokens_;
};

TEST_F(ReservationQueueTest, RefusalsComeInOrderAndWriteNothing) {
    // One refusal per row. Each row's arrange step also meets a later refusal's condition, so
    // passing shows which check wins.
    struct Case {
        std::string name;
        std::function<int64_t(ReservationQueueTest&)> arrange;  // answers the book to reserve
        int64_t user;
        int status;
        std::string message;
        std::string field;
    };
    // Rows run in the router's order of checks: unknown book, librarian account, expired card,
    // already reserved, already on loan, reservation limit, no lendable copy.
    const std::vector<Case> cases = {
        {"unknown book, even for a librarian", [](auto&) { return int64_t{987654}; }, 2, 404, "Not found.", ""},
        {"librarian, even with no copies", [](auto& t) { return t.addBook(0); }, 2, 422,
         "Librarian accounts can't reserve books.", "book"},
        {"expired card, even with no copies", [](auto& t) { return t.addBook(0); }, kExpiredCard, 422,
         "Your library card has expired. Please renew it at the desk before reserving.", "book"},
        {"already reserved, even at the limit",
         [](auto& t) {
             int64_t book = t.addBook(1);
             // The reservation is made while the limit is still 3, then the limit drops to 1, so
             // the patron is both already reserving this book and at the limit.
             EXPECT_EQ(t.reserve(kAna, book).status, 201);
             t.setSetting("max_reservations", "1");
             return book;
         },
         kAna, 422, "You already reserved this book.", "book"},
        {"on loan, even with no other copy",
         [](auto& t) {
             int64_t book = t.addBook(1);
             t.lend(book, kAna);
             return book;
         },
         kAna, 422, "You already have this book on loan.", "book"},
        {"limit reached, even with no copies",
         [](auto& t) {
             // Two successful reservations fill a limit of 2, and the third book has no copies, so
             // the limit message must come before the no-copies one.
             t.setSetting("max_reservations", "2");
             EXPECT_EQ(t.reserve(kAna, t.addBook(1)).status, 201);
             EXPECT_EQ(t.reserve(kAna, t.addBook(1)).status, 201);
             return t.addBook(0);
         },
         kAna, 422, "You can have up to 2 reservations at a time. Cancel one first.", "book"},
        {"limit of zero",
         [](auto& t) {
             // A limit of zero refuses even a first reservation, and the message quotes the 0.
             t.setSetting("max_reservations", "0");
             return t.addBook(1);
         },
         kAna, 422, "You can have up to 0 reservations at a time. Cancel one first.", "book"},
        {"no copies at all", [](auto& t) { return t.addBook(0); }, kAna, 422, "This book has no copies to lend.",
         "book"},
        {"only withdrawn copies",
         [](auto& t) {
             int64_t book = t.addBook(2);
             // Withdrawn copies count as none, giving the same refusal as a book with no copies.
             t.db().run("UPDATE book_copies SET withdrawn = 1 WHERE book_id = ?", {book});
             return book;
         },
         kAna, 422, "This book has no copies to lend.", "book"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty reservations table and a limit of 3, so nothing a previous
        // row arranged can trip the next one.
        db().run("DELETE FROM reservations");
        setSetting("max_reservations", "3");
        const int64_t book = c.arrange(*this);
        // Counted after arrange, so reservations the arrange step made itself are not mistaken for
        // writes by the refused request.
        const int64_t before = count("SELECT COUNT(*) FROM reservations");
        // A 404 row passes an empty field, since that refusal names no field.
        expectRefusal(reserve(c.user, book), c.status, c.message, c.field);
        EXPECT_EQ(count("SELECT COUNT(*) FROM reservations"), before);
    }
}

TEST_F(ReservationQueueTest, ReservingSetsACopyAsideOrJoinsTheQueue) {
    // With its single copy free, the first reservation is ready at once and later ones wait.
    const int64_t book = addBook(1);

    Answer first = reserve(kAna, book);
    ASSERT_EQ(first.status, 201) << first.body.dump();
    EXPECT_EQ(first.body["message"], "A copy is set aside for you until Nov 8, 2026. Pick it up at the desk.");
    const Json& ready = first.body["data"];
    EXPECT_EQ(ready["status"], "ready");
    // position is the place in the book's queue, counting the ready hold. rank is null here
    // because it is given only to waiting reservations.
    EXPECT_EQ(ready["position"], 1);
    EXPECT_TRUE(ready["rank"].is_null());
    EXPECT_EQ(ready["ready_at"], "2026-11-05T10:00:00");
    // With the fixture's settings the hold lasts until 23:59:59 three days after the day it became
    // ready.
    EXPECT_EQ(ready["expires_at"], "2026-11-08T23:59:59");
    EXPECT_EQ(ready["book"]["title"], "The Queue Test");
    // A patron's own answer leaves out the patron object that the staff list carries.
    EXPECT_FALSE(ready.contains("patron"));
    // The copy is held for Ana alone.
    EXPECT_EQ(Reservations(service->library()).freeCopies(book), 0);
    // Passing the holder's id counts the held copy as free for that patron, which is how a hold
    // stays collectable by its owner alone.
    EXPECT_EQ(Reservations(service->library()).freeCopies(book, kAna), 1);

    Answer second = reserve(kBen, book);
    ASSERT_EQ(second.status, 201) << second.body.dump();
    EXPECT_EQ(second.body["message"], "You're #1 in line. We'll tell you when a copy is ready.");
    EXPECT_EQ(second.body["data"]["status"], "waiting");
    // Ben is position 2 in the book's queue but rank 1, "#1 in line", because only waiting
    // reservations are ranked.
    EXPECT_EQ(second.body["data"]["position"], 2);
    EXPECT_TRUE(second.body["data"]["expires_at"].is_null());

    Answer third = reserve(kCora, book);
    EXPECT_EQ(third.body["message"], "You're #2 in line. We'll tell you when a copy is ready.");
    EXPECT_EQ(third.body["data"]["rank"], 2);

    // Nobody is told at once; the ready notice waits for the reminder step of the upkeep.
    EXPECT_TRUE(readyNotices(kAna).empty());
}

TEST_F(ReservationQueueTest, PickupDaysSettingSetsTheDeadline) {
    // Raising the window to five days moves the deadline two days later than the default three.
    // pickupDeadline gives the stored form, and the message shows it as a date.
    setSetting("reservation_pickup_days", "5");
    EXPECT_EQ(Reservations(service->library()).pickupDeadline(), "2026-11-10 23:59:59");
    Answer answer = reserve(kAna, addBook(1));
    EXPECT_EQ(answer.body["message"], "A copy is set aside for you until Nov 10, 2026. Pick it up at the desk.");
}

TEST_F(ReservationQueueTest, PositionsAreNeverReused) {
    const int64_t book = addBook(1);
    const int64_t a = reserve(kAna, book).body["data"]["id"];
    const int64_t b = reserve(kBen, book).body["data"]["id"];
    reserve(kCora, book);
    // Cancelling Ana's ready hold hands the copy to Ben, and cancelling Ben's then hands it to
    // Cora.
    ASSERT_EQ(cancel(kAna, a).status, 200);
    ASSERT_EQ(cancel(kBen, b).status, 200);
    Answer next = reserve(kDan, book);
    // Dan gets position 4, not a number freed by the cancellations, since positions keep climbing
    // per book.
    EXPECT_EQ(next.body["data"]["position"], 4);
    // Ben and then Cora took over the held copy as the holds ahead of them were cancelled.
    EXPECT_EQ(next.body["data"]["rank"], 1);
}

TEST_F(ReservationQueueTest, CancelRefusals) {
    const int64_t book = addBook(1);
    // Setup for the table: Ana's hold is forced to fulfilled by a direct update, Ben's waiting
    // place is cancelled through the router while Ana still holds the copy, and Cora reserves
    // another book.
    const int64_t anas = reserve(kAna, book).body["data"]["id"];
    const int64_t closed = reserve(kBen, book).body["data"]["id"];
    ASSERT_EQ(cancel(kBen, closed).status, 200);
    db().run("UPDATE reservations SET status = 'fulfilled' WHERE id = ?", {anas});
    const int64_t coras = reserve(kCora, addBook(1)).body["data"]["id"];

    struct Case {
        std::string name;
        int64_t user;
        std::string id;
        int status;
        std::string message;
        std::string field;
    };
    // Non-numeric ids are refused with 404 like unknown ones, and a patron touching another's
    // reservation gets 403. Fulfilled and cancelled reservations both count as closed.
    const std::vector<Case> cases = {
        {"unknown id", kAna, "999999", 404, "Not found.", ""},
        {"id that is no number", kAna, "first", 404, "Not found.", ""},
        {"another patron's reservation", kAna, std::to_string(coras), 403, "You can only cancel your own reservations.",
         ""},
        {"fulfilled", kAna, std::to_string(anas), 422, "This reservation is already closed.", "book"},
        {"cancelled", kBen, std::to_string(closed), 422, "This reservation is already closed.", "book"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole table is snapshotted, so any change to a row, even to updated_at, fails the
        // case.
        const Json before = db().all("SELECT * FROM reservations ORDER BY id");
        expectRefusal(call("POST", "/reservations/" + c.id + "/cancel", Json::object(), token(c.user)), c.status,
                      c.message, c.field);
        EXPECT_EQ(db().all("SELECT * FROM reservations ORDER BY id"), before);
    }
}

TEST_F(ReservationQueueTest, CancellingAWaitingPlaceMakesNobodyReady) {
    const int64_t book = addBook(1);
    // The only copy is on loan to Dan, so both reservations wait and nothing is free to hand on.
    lend(book, kDan);
    const int64_t a = reserve(kAna, book).body["data"]["id"];
    const int64_t b = reserve(kBen, book).body["data"]["id"];
    Answer answer = cancel(kAna, a);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body["message"], "Reservation cancelled.");
    EXPECT_EQ(answer.body["data"]["status"], "cancelled");
    // A cancelled reservation loses its rank.
    EXPECT_TRUE(answer.body["data"]["rank"].is_null());
    // Ben stays waiting because cancelling a waiting place frees no copy.
    EXPECT_EQ(reservation(b)["status"], "waiting");
    // The cancellation is stamped with the clock's current time, which the test never moved.
    EXPECT_EQ(reservation(a)["updated_at"], "2026-11-05 10:00:00");
}

TEST_F(ReservationQueueTest, CancellingAReadyHoldHandsTheCopyOnWithANotice) {
    const int64_t book = addBook(1);
    const int64_t a = reserve(kAna, book).body["data"]["id"];
    const int64_t b = reserve(kBen, book).body["data"]["id"];
    const int64_t c = reserve(kCora, book).body["data"]["id"];

    // Moving the clock shows that the next patron's ready time and deadline are taken from the
    // moment of the cancellation.
    clock->set(at("2026-11-06 09:30:00"));
    // Staff may cancel any reservation.
    Answer answer = cancel(2, a);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["data"]["status"], "cancelled");

    Row ben = reservation(b);
    EXPECT_EQ(ben["status"], "ready");
    EXPECT_EQ(ben["ready_at"], "2026-11-06 09:30:00");
    // The deadline is again three days past the ready day, at 23:59:59.
    EXPECT_EQ(ben["expires_at"], "2026-11-09 23:59:59");
    EXPECT_EQ(reservation(c)["status"], "waiting");
    auto notices = readyNotices(kBen);
    // Unlike a first reservation that finds a copy free, a hold handed on by cancellation sends
    // its notice at once.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]["link"], "/book/" + std::to_string(book));
    EXPECT_TRUE(readyNotices(kCora).empty());
}

TEST_F(ReservationQueueTest, QueueOfTwoAdvancesAsCopiesComeBack) {
    const int64_t book = addBook(2);
    const int64_t firstLoan = lend(book, kDan);
    // Both copies are lent out, so neither reservation can be ready at first.
    const int64_t secondLoan = lend(book, 7);
    const int64_t a = reserve(kAna, book).body["data"]["id"];
    const int64_t b = reserve(kBen, book).body["data"]["id"];
    EXPECT_EQ(reservation(a)["status"], "waiting");

    // Day 2: one copy comes back; only the first in line is ready.
    clock->set(at("2026-11-06 11:00:00"));
    std::vector<Row> readied = giveBack(firstLoan);
    ASSERT_EQ(readied.size(), 1u);
    // With one copy back, only the head of the queue is readied, even though two are waiting.
    EXPECT_EQ(readied[0]["id"], a);
    EXPECT_EQ(reservation(a)["expires_at"], "2026-11-09 23:59:59");
    // Ben's own list holds only his reservation, ranked 1 now that Ana's is ready.
    Answer mine = call("GET", "/my-reservations", Json::object(), token(kBen));
    ASSERT_EQ(mine.body["data"].size(), 1u);
    EXPECT_EQ(mine.body["data"][0]["rank"], 1);

    // Day 3: the second copy comes back; Ben is next.
    clock->set(at("2026-11-07 15:00:00"));
    readied = giveBack(secondLoan);
    ASSERT_EQ(readied.size(), 1u);
    EXPECT_EQ(readied[0]["id"], b);
    EXPECT_EQ(reservation(b)["expires_at"], "2026-11-10 23:59:59");
    // One notice each shows that the second return readied Ben without notifying Ana again.
    EXPECT_EQ(readyNotices(kAna).size(), 1u);
    EXPECT_EQ(readyNotices(kBen).size(), 1u);
    // The notice names the deadline's day without the year.
    EXPECT_EQ(readyNotices(kBen)[0]["body"],
              "\u201CThe Queue Test\u201D is on the hold shelf for you until Nov 10. Show your card at the QR Desk.");

    // A return with nobody waiting readies nobody.
    const int64_t thirdLoan = lend(book, kCora);
    EXPECT_TRUE(giveBack(thirdLoan).empty());
}

TEST_F(ReservationQueueTest, UncollectedHoldExpiresAndGoesToTheNextPatron) {
    // The clock moves back so the hold's deadline falls three days later at 23:59:59, which the
    // following steps straddle.
    clock->set(at("2026-11-01 09:00:00"));
    const int64_t book = addBook(1);
    const int64_t a = reserve(kAna, book).body["data"]["id"];
    const int64_t b = reserve(kBen, book).body["data"]["id"];
    ASSERT_EQ(reservation(a)["expires_at"], "2026-11-04 23:59:59");

    // Still held late on the 4th.
    passTimeTo("2026-11-04 23:58:00");
    EXPECT_EQ(reservation(a)["status"], "ready");
    EXPECT_EQ(reservation(b)["status"], "waiting");
    // Counts every reservation notice kind for Ana, not only ready ones, so any notice about the
    // lapse would raise it.
    const int64_t anasNotices = count(
        "SELECT COUNT(*) FROM notifications WHERE notifiable_id = ? AND json_extract(data, '$.kind') LIKE "
        "'reservation%'",
        {kAna});

    // The first upkeep round after the deadline.
    passTimeTo("2026-11-05 00:01:00");
    Row ana = reservation(a), ben = reservation(b);
    EXPECT_EQ(ana["status"], "expired");
    EXPECT_EQ(ana["updated_at"], "2026-11-05 00:01:00");
    EXPECT_EQ(ben["status"], "ready");
    EXPECT_EQ(ben["ready_at"], "2026-11-05 00:01:00");
    // Ben's deadline runs three days from the upkeep day, not from Ana's old deadline.
    EXPECT_EQ(ben["expires_at"], "2026-11-08 23:59:59");
    auto notices = readyNotices(kBen);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]["title"], "Your reserved book is ready");
    EXPECT_EQ(notices[0]["body"],
              "\u201CThe Queue Test\u201D is on the hold shelf for you until Nov 8. Show your card at the QR Desk.");
    // The patron whose hold lapsed is not told.
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE notifiable_id = ? AND json_extract(data, '$.kind') LIKE "
                    "'reservation%'",
                    {kAna}),
              anasNotices);

    // Ben does not collect either: the copy is free again and stays free.
    passTimeTo("2026-11-09 08:00:00");
    EXPECT_EQ(reservation(b)["status"], "expired");
    EXPECT_EQ(Reservations(service->library()).freeCopies(book), 1);
}

TEST_F(ReservationQueueTest, OwnListShowsOpenReservationsReadyFirst) {
    const int64_t lentOut = addBook(1, "Lent Out");
    // Lending the only copy before reserving makes this reservation wait.
    lend(lentOut, kDan);
    const int64_t waitingId = reserve(kAna, lentOut).body["data"]["id"];
    // The ready reservation is made five minutes later, so listing it first shows that status
    // outranks creation time.
    clock->advance(std::chrono::minutes(5));
    const int64_t readyId = reserve(kAna, addBook(1, "On The Shelf")).body["data"]["id"];
    const int64_t closedId = reserve(kAna, addBook(1)).body["data"]["id"];
    // Cancelled reservations and other patrons' reservations stay out of the own list.
    cancel(kAna, closedId);
    reserve(kBen, addBook(1));

    Answer answer = call("GET", "/my-reservations", Json::object(), token(kAna));
    ASSERT_EQ(answer.status, 200);
    const Json& data = answer.body["data"];
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0]["id"], readyId);
    EXPECT_EQ(data[1]["id"], waitingId);
    // Rank 1 because the lent-out book has no other waiting patron.
    EXPECT_EQ(data[1]["rank"], 1);
    EXPECT_FALSE(data[0].contains("patron"));
}

TEST_F(ReservationQueueTest, StaffListFiltersSearchesOrdersAndPages) {
    const int64_t shelf = addBook(1, "Alpha Shelf");
    const int64_t out = addBook(1, "Beta Out");
    lend(out, kDan);
    const int64_t waiting = reserve(kAna, out).body["data"]["id"];
    const int64_t readyLate = reserve(kBen, shelf).body["data"]["id"];
    clock->set(at("2026-11-04 10:00:00"));  // earlier deadline, listed first among ready ones
    const int64_t readyEarly = reserve(kCora, addBook(1, "Gamma")).body["data"]["id"];
    const int64_t cancelled = reserve(kAna, addBook(1, "Delta")).body["data"]["id"];
    cancel(kAna, cancelled);
    // The clock returns to the fixture's time before the listings are read.
    clock->set(at("2026-11-05 10:00:00"));

    const std::string librarian = signIn(kLibrarian);
    // Returns the ids of one page of the staff list, in the order the router gave them.
    auto ids = [&](const Query& query) {
        Answer answer = call("GET", "/reservations", Json::object(), librarian, query);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        std::vector<int64_t> out;
        for (const Json& r : answer.body["data"]) out.push_back(r["id"]);
        return out;
    };
    using V = std::vector<int64_t>;
    // With no filter, the list shows the same open reservations as status=active: ready ones by
    // deadline, then waiting ones.
    EXPECT_EQ(ids({}), (V{readyEarly, readyLate, waiting}));
    EXPECT_EQ(ids({{"status", "active"}}), (V{readyEarly, readyLate, waiting}));
    EXPECT_EQ(ids({{"status", "all"}}), (V{readyEarly, readyLate, waiting, cancelled}));
    EXPECT_EQ(ids({{"status", "cancelled"}}), (V{cancelled}));
    // An unknown status gives an empty list, not a refusal.
    EXPECT_EQ(ids({{"status", "lost"}}), V{});
    // The search text is trimmed and matched without regard to case.
    EXPECT_EQ(ids({{"q", "  beta "}}), (V{waiting}));                                     // book title
    // Dropping the first two characters of the library number shows that a partial number matches.
    EXPECT_EQ(ids({{"q", number(kBen).substr(2)}}), (V{readyLate}));                      // Control Number
    // Patron-name search matches upper-case text, and with status=all it also finds the cancelled
    // reservation.
    EXPECT_EQ(ids({{"q", "MARIA ISABEL"}, {"status", "all"}}), (V{waiting, cancelled}));  // patron name

    // Three open reservations at two a page make two pages, and the second holds only the last
    // row, the waiting one.
    Answer page = call("GET", "/reservations", Json::object(), librarian, {{"per_page", "2"}, {"page", "2"}});
    EXPECT_EQ(page.body["meta"], (Json{{"current_page", 2}, {"last_page", 2}, {"total", 3}, {"per_page", 2}}));
    ASSERT_EQ(page.body["data"].size(), 1u);
    // Staff rows carry the patron's id, name and library number.
    EXPECT_EQ(page.body["data"][0]["patron"],
              (Json{{"id", kAna}, {"name", "Maria Isabel Santos"}, {"library_number", number(kAna)}}));
    // Without per_page, the page size is 100.
    EXPECT_EQ(call("GET", "/reservations", Json::object(), librarian).body["meta"]["per_page"], 100);

    // A patron's token is refused outright, with no field named.
    expectRefusal(call("GET", "/reservations", Json::object(), token(kAna)), 403, "Only librarians can do this.");
}

}  // namespace
}  // namespace tomewright::testing
