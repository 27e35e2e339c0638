// The patron home answer: reading, saved titles, loans, what is new and what is most read.
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

class HomeTest : public ServiceTest {
protected:
    Json home(const std::string& token) {
        Answer a = call("GET", "/home", Json::object(), token);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }
    Database& db() { return service->db(); }
    void addSession(int64_t ebookId, int64_t userId, const std::string& at) {
        db().run("INSERT INTO reading_sessions (user_id, ebook_id, created_at, updated_at) VALUES (?, ?, ?, ?)",
                 {userId, ebookId, at, at});
    }
    Json ids(const Json& list) {
        Json out = Json::array();
        for (const Json& item : list) out.push_back(item.contains("ebook") ? item["ebook"]["id"] : item["id"]);
        return out;
    }
};

TEST_F(HomeTest, NeedsASignedInUser) { expectRefusal(call("GET", "/home"), 401, "Unauthenticated."); }

TEST_F(HomeTest, TheDemoReaderSeesHerReadingShelfAndLoans) {
    // Patron 3 has three progress rows, three shelf items and two open loans in the demo library.
    Json h = home(signIn(number(3)));
    Json fields = Json::array();
    for (const auto& [k, v] : h.items()) fields.push_back(k);
    EXPECT_EQ(fields, Json::parse(R"(["counts","recent","saved","loans","new","popular"])"));
    EXPECT_EQ(h["counts"], (Json{{"borrowed", 2}, {"in_progress", 3}, {"saved", 3}}));
    // Latest opened first: e-book 9 (page 12), 6 (page 4), 38 (page 1).
    EXPECT_EQ(ids(h["recent"]), Json::parse("[9,6,38]"));
    EXPECT_EQ(h["recent"][0]["page"], 12);
    EXPECT_EQ(h["recent"][2]["page"], 1);
    EXPECT_EQ(h["recent"][0]["ebook"]["kind"], "ebook");
    EXPECT_FALSE(h["recent"][0]["ebook"].contains("reads_count"));
    EXPECT_EQ(ids(h["saved"]), Json::parse("[6,9,4]"));  // newest shelf item first
    ASSERT_EQ(h["loans"].size(), 2u);
    EXPECT_LE(h["loans"][0]["due_at"].get<std::string>(), h["loans"][1]["due_at"].get<std::string>());
    EXPECT_EQ(h["loans"][0]["patron"]["id"], 3);
    // Everything in the demo was added in one second: e-books (newest id first) lead.
    EXPECT_EQ(ids(h["new"]), Json::parse("[39,38,37,36,35,34]"));
    EXPECT_EQ(h["popular"], Json::array());  // the demo's readings are all in October
}

TEST_F(HomeTest, APatronWithNothingGetsEmptyListsAndZeroCounts) {
    db().run("DELETE FROM loans WHERE user_id = 11");
    Json h = home(signIn(number(11)));
    EXPECT_EQ(h["counts"], (Json{{"borrowed", 0}, {"in_progress", 0}, {"saved", 0}}));
    EXPECT_EQ(h["recent"], Json::array());
    EXPECT_EQ(h["saved"], Json::array());
    EXPECT_EQ(h["loans"], Json::array());
}

TEST_F(HomeTest, AllOpenLoansEarliestDueFirst) {
    db().run("DELETE FROM fines");
    db().run("DELETE FROM loans");
    const char* dues[] = {"2026-11-09", "2026-11-06", "2026-11-12", "2026-11-02", "2026-11-07"};
    int64_t copy = 1;
    for (const char* due : dues)
        db().run(
            "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, created_at, updated_at) "
            "VALUES (?, 4, '2026-10-30 10:00:00', ?, '2026-10-30 10:00:00', '2026-10-30 10:00:00')",
            {copy += 3, std::string(due) + " 00:00:00"});
    db().run(
        "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, created_at, updated_at) "
        "VALUES (2, 4, '2026-10-01 10:00:00', '2026-10-08 00:00:00', '2026-10-07 10:00:00', '2026-10-01 10:00:00', "
        "'2026-10-07 10:00:00')");
    Json h = home(signIn(number(4)));
    EXPECT_EQ(h["counts"]["borrowed"], 5);
    Json dues2 = Json::array();
    for (const Json& loan : h["loans"]) dues2.push_back(loan["due_at"]);
    EXPECT_EQ(dues2, Json::parse(R"(["2026-11-02","2026-11-06","2026-11-07","2026-11-09","2026-11-12"])"));
}

TEST_F(HomeTest, PopularHoldsTheSixMostReadHoldingsOfTheMonth) {
    const std::string token = signIn(number(5));
    clock->set(at("2026-12-01 00:00:00"));  // the first day of a month, before anyone has read
    EXPECT_EQ(home(token)["popular"], Json::array());

    clock->set(at("2026-12-06 10:00:00"));
    // Ten holdings read this month: e-book k (1..10) k times. E-book 10, the most read, leaves the
    // holdings; e-book 8 gets one more read to tie with e-book 9, and their titles decide.
    for (int k = 1; k <= 10; ++k)
        for (int n = 0; n < k; ++n) addSession(k, 3 + n % 9, "2026-12-0" + std::to_string(1 + n % 5) + " 08:00:00");
    addSession(8, 3, "2026-12-05 09:00:00");  // e-book 8 now ties with e-book 9 (9 reads)
    db().run("UPDATE ebooks SET title = 'Zeta' WHERE id = 8");
    db().run("UPDATE ebooks SET title = 'Alpha' WHERE id = 9");
    db().run("UPDATE ebooks SET is_holding = 0 WHERE id = 10");
    addSession(1, 3, "2026-11-30 23:59:59");  // last month
    Json popular = home(token)["popular"];
    Json got = Json::array();
    for (const Json& e : popular) got.push_back(Json::array({e["id"], e["reads_count"]}));
    EXPECT_EQ(got, Json::parse("[[9,9],[8,9],[7,7],[6,6],[5,5],[4,4]]"));
}

TEST_F(HomeTest, NewMixesEbooksAndBooksNewestFirstWithEbooksAheadOnTies) {
    const std::string token = signIn(number(5));
    // The demo titles were all added on one day, long before the ones below.
    db().run("UPDATE books SET created_at = '2026-01-01 00:00:00'");
    db().run("UPDATE ebooks SET created_at = '2026-01-01 00:00:00'");
    auto book = [&](const std::string& title, const std::string& at) {
        return db().run("INSERT INTO books (title, created_at, updated_at) VALUES (?, ?, ?)", {title, at, at}).lastId;
    };
    auto ebook = [&](const std::string& title, const std::string& at, int holding) {
        return db()
            .run("INSERT INTO ebooks (source, title, is_holding, created_at, updated_at) VALUES ('upload', ?, ?, ?, ?)",
                 {title, holding, at, at})
            .lastId;
    };
    const int64_t b1 = book("Book one", "2026-11-04 10:00:00");
    const int64_t e1 = ebook("Ebook one", "2026-11-04 10:00:00", 1);  // same second as b1: e-book first
    const int64_t b2 = book("Book two", "2026-11-05 09:00:00");
    ebook("Not held", "2026-11-05 09:30:00", 0);
    const int64_t e2 = ebook("Ebook two", "2026-11-03 10:00:00", 1);
    const int64_t b3 = book("Book three", "2026-11-02 10:00:00");
    Json h = home(token);
    ASSERT_EQ(h["new"].size(), 6u);
    Json got = Json::array();
    for (const Json& item : h["new"]) got.push_back(Json::array({item["kind"], item["id"]}));
    EXPECT_EQ(got, (Json::array({Json::array({"book", b2}), Json::array({"ebook", e1}), Json::array({"book", b1}),
                                 Json::array({"ebook", e2}), Json::array({"book", b3}), Json::array({"ebook", 39})})));
    EXPECT_TRUE(h["new"][0].contains("copies_count"));  // book records carry their counts
    EXPECT_EQ(h["new"][0]["copies_count"], 0);
}

}  // namespace
}  // namespace tomewright::testing
