// E-book records: the holdings list and its search keys, the detail with the caller's state,
// changes, deletes, PDF uploads, signed file links and the page count the reader reports.
#include <algorithm>

#include "service/core/values.h"
#include "service/ebooks/ebook_files.h"
#include "service/ebooks/ebooks.h"
#include "service/store/library_store.h"
#include "tests/support/pdf_files.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

constexpr int64_t kOrdinance = 38;              // an upload of the demo library, one licence
constexpr int64_t kFrankenstein = 1;            // an Open Library holding, free to read
const char* const kPatronA = "VELM2025-00001";  // user 3
const char* const kPatronB = "VELM2023-00015";  // user 5

// Each test starts signed in as the administrator, a librarian and patron A, and passes one of the
// three sign-ins to call to act in that role; the helpers read single values from the database,
// post upload forms, follow handed-out file links and drain file answers into strings.
class EbooksTest : public ServiceTest {
protected:
    void SetUp() override {
        admin = signIn(kAdmin);
        librarian = signIn(kLibrarian);
        patron = signIn(kPatronA);
    }
    // Takes the first column of the first row as an integer, so it serves both for COUNT(*) and
    // for lookups such as an id or length(data).
    int64_t count(const std::string& sql, const Params& params = {}) {
        return service->db().value(sql, params).get<int64_t>();
    }
    // Uploads go in as the librarian because a patron posting the same form is refused with 403.
    Answer upload(MultipartForm form) { return callForm("POST", "/ebooks", std::move(form), librarian); }
    // Follows the link a GET /ebooks/:id/file handed out, as a front would.
    FileAnswer follow(const std::string& url, const std::string& range = "") {
        // Everything before the first '?' is the file path and everything after it is the query
        // string that carries expires and signature.
        const size_t q = url.find('?');
        Query query;
        std::string rest = url.substr(q + 1);
        // Splits on '&' and then on the first '=' of each pair, keeping values exactly as written
        // with no percent-decoding; for example "expires=100&signature=ab" gives (expires, 100)
        // and (signature, ab).
        while (!rest.empty()) {
            const size_t amp = rest.find('&');
            const std::string pair = rest.substr(0, amp);
            const size_t eq = pair.find('=');
            query.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
            // With no '&' left, amp is npos and rest is emptied, which ends the loop; otherwise
            // parsing goes on just past the '&'.
            rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
        }
        // Calls the file server directly with the path, the parsed query and an optional Range
        // value; an empty range asks for the whole file.
        return service->serveEbookFile(url.substr(0, q), query, range);
    }
    // Reads from offset 0 in chunks of at most 65536 bytes until length is reached; if a read
    // returns 0 it stops early and trims the buffer, so a short answer shows up as a shorter
    // string rather than trailing NULs. For example, a length of 150000 is read as 65536 + 65536 +
    // 18928.
    static std::string readAll(const FileAnswer& answer) {
        std::string out(static_cast<size_t>(answer.length), '\0');
        int64_t at = 0;
        while (at < answer.length) {
            const size_t n = answer.read(at, out.data() + at, std::min<size_t>(65536, out.size() - at));
            if (n == 0) break;
            at += static_cast<int64_t>(n);
        }
        out.resize(static_cast<size_t>(at));
        return out;
    }
    // Returns the value of the first header whose name matches exactly, case included, or "" if
    // there is none.
    static std::string header(const FileAnswer& answer, const std::string& name) {
        for (const auto& [n, v] : answer.headers)
            if (n == name) return v;
        return "";
    }

    std::string admin, librarian, patron;
};

TEST_F(EbooksTest, TheRecordOfEachSourceReadsItsOwnWay) {
    // Patron A reads the upload's record without having borrowed it; the detail itself is not
    // gated by a loan.
    const Answer upload = call("GET", "/ebooks/" + std::to_string(kOrdinance), {}, patron);
    ASSERT_EQ(upload.status, 200) << upload.body.dump();
    const Json& u = upload.body["data"];
    std::vector<std::string> keys;
    // The comparison uses the order that items() yields, so the record's keys must come in exactly
    // this sequence, not just as this set.
    for (const auto& [key, value] : u.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                              "kind",
                                              "source",
                                              "external_id",
                                              "title",
                                              "author",
                                              "subject",
                                              "material_type",
                                              "year",
                                              "isbn",
                                              "publisher",
                                              "language",
                                              "description",
                                              "cover_url",
                                              "call_number",
                                              "is_holding",
                                              "preview_only",
                                              "is_lendable",
                                              "requires_loan",
                                              "total_licenses",
                                              "loan_days",
                                              "available_licenses",
                                              "tablet_only",
                                              "read",
                                              "reads_count",
                                              "created_at"}));
    EXPECT_EQ(u["kind"], "ebook");
    EXPECT_EQ(u["requires_loan"], true);
    // The single licence is not lent out in the seed, so all of it is still available; loan_days
    // is null because the title has no period of its own.
    EXPECT_EQ(u["available_licenses"], 1);
    EXPECT_EQ(u["tablet_only"], true);  // Ordinances are local archive material
    EXPECT_EQ(u["loan_days"], nullptr);
    EXPECT_EQ(u["isbn"], nullptr);
    // The detail's file_url is empty; a readable link comes only from GET /ebooks/:id/file, which
    // checks the right to read.
    EXPECT_EQ(u["read"], (Json{{"mode", "pdf"}, {"file_url", ""}, {"page_count", 2}}));
    // Index 10 of an ISO 8601 timestamp, after the YYYY-MM-DD date, is the 'T' separator.
    EXPECT_EQ(u["created_at"].get<std::string>()[10], 'T');

    // A free online holding needs no loan, has no available_licenses key at all, and is read page
    // by page through its "ia" identifier, with its page count still unknown.
    const Json online = call("GET", "/ebooks/" + std::to_string(kFrankenstein), {}, patron).body["data"];
    EXPECT_EQ(online["requires_loan"], false);
    EXPECT_FALSE(online.contains("available_licenses"));
    EXPECT_EQ(online["tablet_only"], false);
    EXPECT_EQ(online["read"], (Json{{"mode", "pages"}, {"ia", "frankensteinormo00shel_9"}, {"page_count", nullptr}}));

    // The row is inserted directly because its external_id contains a space and an '&', which must
    // be escaped when it is placed into a link.
    service->db().run(
        "INSERT INTO ebooks (source, external_id, title, material_type, is_holding, created_at, "
        "updated_at) VALUES ('google', 'ab c&1', 'Noli', 'Filipiniana', 0, '2026-11-01 08:00:00', "
        "'2026-11-01 08:00:00')");
    // value() takes the first row, so this relies on the inserted row being the only one whose
    // source is google.
    const int64_t googleId = count("SELECT id FROM ebooks WHERE source = 'google'");
    const Json google = call("GET", "/ebooks/" + std::to_string(googleId), {}, patron).body["data"];
    // The external_id is percent-encoded (space to %20, '&' to %26), so it stays a single id
    // parameter instead of splitting into two.
    EXPECT_EQ(
        google["read"],
        (Json{{"mode", "embed"}, {"embed_url", "https://books.google.com/books?id=ab%20c%261&pg=PP1&output=embed"}}));
}

TEST_F(EbooksTest, HoldingsListInTitleOrderWithItsSearchKeys) {
    // The list is a single page, so it holds the first 48 titles by default.
    const Answer all = call("GET", "/ebooks", {}, patron);
    ASSERT_EQ(all.status, 200) << all.body.dump();
    // The expected total is read from the seed data, so the test keeps working if the seed gains
    // or loses holdings.
    const int64_t holdings = count("SELECT COUNT(*) FROM ebooks WHERE is_holding = 1");
    EXPECT_EQ(all.body["meta"]["total"], holdings);
    EXPECT_EQ(all.body["meta"]["per_page"], 48);
    std::vector<std::string> titles;
    for (const Json& r : all.body["data"]) {
        titles.push_back(r["title"]);
        EXPECT_TRUE(r.contains("reads_count"));
    }
    std::vector<std::string> sorted = titles;
    // Titles must arrive in the same byte order that std::sort gives to std::string.
    std::sort(sorted.begin(), sorted.end());  // byte order: capitals before small letters
    EXPECT_EQ(titles, sorted);

    // A title opened online but never added to the holdings is not listed, yet has its record.
    service->db().run("UPDATE ebooks SET is_holding = 0 WHERE id = 5");
    EXPECT_EQ(call("GET", "/ebooks", {}, patron).body["meta"]["total"], holdings - 1);
    EXPECT_EQ(call("GET", "/ebooks/5", {}, patron).status, 200);

    struct Case {
        Query query;
        int64_t total;
    };
    // The totals depend on the seeded titles; type filters on material type, with All meaning no
    // filter and an unknown type matching nothing rather than being refused.
    const Case cases[] = {
        {{{"type", "All"}}, holdings - 1},
        {{{"type", "Ordinances"}}, 1},
        {{{"type", "Nonsense"}}, 0},
        {{{"q", "VML"}, {"by", "call"}}, 2},  // only call numbers
        {{{"q", "VML"}, {"by", "title"}}, 0},
        {{{"q", "vellamar"}, {"by", "author"}}, 2},  // case of ASCII letters ignored
        {{{"q", "Ordinances"}, {"by", "subject"}}, 1},
        {{{"q", "Ordinances"}, {"by", "anything"}}, 1},  // any other key searches seven columns
        {{{"q", "Vellamar Municipal Library"}}, 2},      // publisher among them
        {{{"q", "   "}}, holdings - 1},                  // blank lists everything
        {{{"q", "Rizal"}, {"type", "Filipiniana"}}, 3},
    };
    for (const auto& c : cases) {
        // Only the first query pair is traced, which is enough to tell the cases apart.
        SCOPED_TRACE(c.query.front().first + "=" + c.query.front().second);
        const Answer page = call("GET", "/ebooks", {}, patron, c.query);
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.body["meta"]["total"], c.total) << page.body["meta"].dump();
    }
    // Page 2 at five per page is full, which holds only while the listed total is at least 10.
    EXPECT_EQ(call("GET", "/ebooks", {}, patron, {{"per_page", "5"}, {"page", "2"}}).body["data"].size(), 5u);
}

TEST_F(EbooksTest, DetailShowsTheCallersOwnState) {
    // Patron A (user 3) saved Robinson Crusoe (9), read to page 12 and bookmarked page 9.
    const Answer shown = call("GET", "/ebooks/9", {}, patron);
    ASSERT_EQ(shown.status, 200);
    const Json& me = shown.body["me"];
    EXPECT_EQ(me["saved"], true);
    EXPECT_EQ(me["page"], 12);
    // last_opened_at is compared in the same form recordTimestamp gives the stored value;
    // reading_progress row 3 is patron A's row for this title.
    EXPECT_EQ(me["last_opened_at"],
              recordTimestamp(service->db().value("SELECT last_opened_at FROM reading_progress WHERE id = 3")));
    EXPECT_EQ(me["bookmarks"], Json::array({9}));
    EXPECT_EQ(me["lending"]["requires_loan"], false);
    EXPECT_EQ(me["lending"]["can_read"], true);

    // Patron B has no saved copy, progress or bookmarks, and these show as false, null and an
    // empty array rather than as missing keys.
    const Json other = call("GET", "/ebooks/9", {}, signIn(kPatronB)).body["me"];
    EXPECT_EQ(other["saved"], false);
    EXPECT_EQ(other["page"], nullptr);
    EXPECT_EQ(other["last_opened_at"], nullptr);
    EXPECT_EQ(other["bookmarks"], Json::array());

    // An unknown id and a non-numeric id get the same 404.
    expectRefusal(call("GET", "/ebooks/99999", {}, patron), 404, "Not found.");
    expectRefusal(call("GET", "/ebooks/abc", {}, patron), 404, "Not found.");
    // The title exists, so this checks that a caller with no sign-in is refused before anything
    // else.
    expectRefusal(call("GET", "/ebooks/1"), 401, "Unauthenticated.");
}

TEST_F(EbooksTest, ChangesAreCheckedKeyByKeyAndNothingIsWrittenOnARefusal) {
    const std::string path = "/ebooks/" + std::to_string(kOrdinance);
    struct Case {
        Json body;
        const char* field;
        const char* message;
    };
    // These cases show that total_licenses may range from 1 to 1000 and that a non-number gets the
    // same message; loan_days may range from 1 to 90.
    const Case refusals[] = {
        {{{"title", "  "}}, "title", "The title field is required."},
        {{{"material_type", "Comics"}}, "material_type", "The selected material type is invalid."},
        {{{"total_licenses", 0}}, "total_licenses", "Lend at least 1 copy."},
        {{{"total_licenses", 1001}}, "total_licenses", "Lend at least 1 copy."},
        {{{"total_licenses", "many"}}, "total_licenses", "Lend at least 1 copy."},
        {{{"loan_days", 0}}, "loan_days", "Loan days must be between 1 and 90."},
        {{{"loan_days", 91}}, "loan_days", "Loan days must be between 1 and 90."},
        // The first bad key ends it: the good title before it is not saved either.
        {{{"title", "Renamed"}, {"material_type", "Comics"}},
         "material_type",
         "The selected material type is invalid."},
    };
    // The whole row is dumped to a string so that any column written by a refused request shows up
    // in the comparison at the end.
    const std::string before = service->db().get("SELECT * FROM ebooks WHERE id = ?", {kOrdinance}).dump();
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.body.dump());
        expectRefusal(call("PUT", path, c.body, librarian), 422, c.message, c.field);
    }
    EXPECT_EQ(service->db().get("SELECT * FROM ebooks WHERE id = ?", {kOrdinance}).dump(), before);
    expectRefusal(call("PUT", path, {{"title", "x"}}, patron), 403, "Only librarians can do this.");

    // No known key: nothing changes, the record comes back.
    const Answer same = call("PUT", path, {{"colour", "red"}}, librarian);
    ASSERT_EQ(same.status, 200) << same.body.dump();
    EXPECT_EQ(service->db().get("SELECT * FROM ebooks WHERE id = ?", {kOrdinance}).dump(), before);

    // Moving the fixture clock forward lets the updated_at check below prove that a real change
    // stamps the current time.
    clock->advance(std::chrono::minutes(5));
    // Each value is coerced: the title is trimmed, an empty author becomes null, the string "1999"
    // becomes 1999, 3.9 is cut to 3 and the string "true" becomes true.
    const Answer changed = call("PUT", path,
                                {{"title", " New title "},
                                 {"author", ""},
                                 {"year", "1999"},
                                 {"total_licenses", 3.9},
                                 {"loan_days", 14},
                                 {"is_lendable", "true"},
                                 {"material_type", "Clippings"}},
                                librarian);
    ASSERT_EQ(changed.status, 200) << changed.body.dump();
    const Json& d = changed.body["data"];
    EXPECT_EQ(d["title"], "New title");
    EXPECT_EQ(d["author"], nullptr);
    EXPECT_EQ(d["year"], 1999);
    EXPECT_EQ(d["total_licenses"], 3);
    EXPECT_EQ(d["loan_days"], 14);
    EXPECT_EQ(d["is_lendable"], true);
    EXPECT_EQ(d["material_type"], "Clippings");
    EXPECT_TRUE(d.contains("reads_count"));
    // The stored updated_at is the fixture clock's time five minutes on, in the database's
    // space-separated form rather than the record's 'T' form.
    EXPECT_EQ(service->db().value("SELECT updated_at FROM ebooks WHERE id = ?", {kOrdinance}), "2026-11-05 10:05:00");

    // An empty loan period clears the title's own, so the library's default applies again.
    EXPECT_EQ(call("PUT", path, {{"loan_days", ""}}, librarian).body["data"]["loan_days"], nullptr);
}

TEST_F(EbooksTest, APreviewOnlyTitleNeverBecomesAHolding) {
    // The title is first made preview-only and taken out of the holdings, so that the refused
    // request has a state to break.
    service->db().run("UPDATE ebooks SET preview_only = 1, is_holding = 0 WHERE id = 2");
    expectRefusal(call("PUT", "/ebooks/2", {{"is_holding", true}}, librarian), 422,
                  "Preview-only books show just some pages, so they can't be added to the eBook holdings.",
                  "is_holding");
    // The refusal left the row untouched, so the title is still not a holding.
    EXPECT_EQ(service->db().value("SELECT is_holding FROM ebooks WHERE id = 2"), 0);
}

TEST_F(EbooksTest, DeletingAnOnlineTitleKeepsItsRowAnUploadGoesWithEverythingOfIt) {
    // A librarian may change titles but not delete them.
    expectRefusal(call("DELETE", "/ebooks/1", {}, librarian), 403, "Only the library administrator can do this.");
    // Deleting an online title only clears is_holding and keeps the row, so a second delete also
    // answers ok.
    for (int i = 0; i < 2; ++i) {
        const Answer gone = call("DELETE", "/ebooks/1", {}, admin);
        EXPECT_EQ(gone.status, 200);
        EXPECT_EQ(gone.body, (Json{{"ok", true}}));
    }
    EXPECT_EQ(count("SELECT is_holding FROM ebooks WHERE id = 1"), 0);
    EXPECT_EQ(call("GET", "/ebooks/1", {}, patron).status, 200);

    // Patron A borrows, opens, bookmarks and saves the upload; deleting it removes all of that.
    const std::string path = "/ebooks/" + std::to_string(kOrdinance);
    // Each call leaves a row behind: a loan, a reading session and progress, a bookmark and a
    // shelf item, so the cleanup after the delete can be checked table by table.
    ASSERT_EQ(call("POST", path + "/borrow", {}, patron).status, 201);
    ASSERT_EQ(call("POST", path + "/open", {}, patron).status, 200);
    ASSERT_EQ(call("POST", path + "/bookmarks", {{"page", 1}}, patron).status, 200);
    ASSERT_EQ(call("POST", path + "/shelf", {}, patron).status, 200);
    ASSERT_EQ(call("DELETE", path, {}, admin).status, 200);
    // The upload's own row and its file row are gone, unlike the online title above, whose row
    // stayed.
    for (const char* table : {"ebooks", "ebook_files"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table +
                            (std::string(table) == "ebooks" ? " WHERE id = ?" : " WHERE ebook_id = ?"),
                        {kOrdinance}),
                  0)
            << table;
    // Every per-patron row tied to the title is removed along with it.
    for (const char* table : {"ebook_loans", "reading_sessions", "reading_progress", "bookmarks", "shelf_items"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE ebook_id = ?", {kOrdinance}), 0)
            << table;
    // Unlike the online title, a second delete of the upload finds nothing.
    expectRefusal(call("DELETE", path, {}, admin), 404, "Not found.");
}

TEST_F(EbooksTest, UploadRefusalsInTheirOrderWriteNothing) {
    struct Case {
        const char* name;
        MultipartForm form;
        const char* field;
        const char* message;
    };
    // The form has a valid title and type but no file part at all.
    MultipartForm noFile;
    noFile.fields = {{"title", "A"}, {"material_type", "General"}};
    // The file must come as a file part; a plain text field that is merely named file does not
    // count.
    MultipartForm textField = noFile;
    textField.fields.emplace_back("file", "not a file part");
    const std::string pdf = pdfOfSize(2000);
    // The first 1500 bytes of a 2000-byte PDF still begin like a PDF, so they get the
    // incomplete-file message rather than the not-a-PDF one.
    std::string cutOff = pdf.substr(0, 1500);
    // Cases that expect a later field's error use uploadForm's defaults for the earlier fields, so
    // those defaults must pass; the list follows the order in which the rules are checked.
    const Case cases[] = {
        {"no title", uploadForm(pdf, "a.pdf", "application/pdf", "   "), "title", "The title field is required."},
        {"no type", uploadForm(pdf, "a.pdf", "application/pdf", "A", ""), "material_type",
         "The selected material type is invalid."},
        {"unknown type", uploadForm(pdf, "a.pdf", "application/pdf", "A", "Comics"), "material_type",
         "The selected material type is invalid."},
        {"no file", noFile, "file", "The file must be a PDF."},
        {"a text field named file", textField, "file", "The file must be a PDF."},
        {"a text file", uploadForm("hello", "notes.txt", "text/plain"), "file", "The file must be a PDF."},
        {"named pdf, not one", uploadForm(std::string(3000, 'x'), "fake.pdf", "application/pdf"), "file",
         "The file must be a PDF."},
        {"empty", uploadForm("", "empty.pdf", "application/pdf"), "file", "The file must be a PDF."},
        {"cut off", uploadForm(cutOff, "cut.pdf", "application/pdf"), "file",
         "The file is incomplete or damaged. Upload it again."},
        {"too many licences",
         [&] {
             // Starts from an upload that passes every other rule, then adds only the bad field.
             MultipartForm f = uploadForm(pdf);
             f.fields.emplace_back("total_licenses", "5000");
             return f;
         }(),
         "total_licenses", "Lend at least 1 copy."},
        {"loan days out of range",
         [&] {
             MultipartForm f = uploadForm(pdf);
             f.fields.emplace_back("loan_days", "-3");
             return f;
         }(),
         "loan_days", "Loan days must be between 1 and 90."},
    };
    // The counts are taken before any refusal so that the checks after the loop prove that no
    // refusal left a row behind.
    const int64_t ebooks = count("SELECT COUNT(*) FROM ebooks");
    const int64_t files = count("SELECT COUNT(*) FROM ebook_files");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusal(upload(c.form), 422, c.message, c.field);
    }
    // A request that is no form at all is read as an empty one.
    expectRefusal(call("POST", "/ebooks", {{"title", "JSON"}}, librarian), 422, "The title field is required.",
                  "title");
    // A valid form from a patron is still refused, by role.
    expectRefusal(callForm("POST", "/ebooks", uploadForm(pdf), patron), 403, "Only librarians can do this.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ebooks"), ebooks);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ebook_files"), files);
}

TEST_F(EbooksTest, UploadSizeRuleIsTheFilesOwn) {
    // Exactly 100 MB is accepted; one byte more is refused and writes nothing.
    const Answer largest = upload(uploadForm(pdfOfSize(kMaxEbookFileBytes)));
    ASSERT_EQ(largest.status, 201) << largest.body.dump();
    // The stored blob has exactly the uploaded length, so nothing is trimmed or padded on the way
    // in.
    EXPECT_EQ(count("SELECT length(data) FROM ebook_files WHERE ebook_id = ?", {largest.body["data"]["id"]}),
              kMaxEbookFileBytes);
    const int64_t ebooks = count("SELECT COUNT(*) FROM ebooks");
    // One byte over the limit is refused on the file field, and the check below shows no row was
    // added.
    expectRefusal(upload(uploadForm(pdfOfSize(kMaxEbookFileBytes + 1))), 422,
                  "The file may not be greater than 100 MB.", "file");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ebooks"), ebooks);
}

TEST_F(EbooksTest, UploadedTitleIsALentHoldingWithItsFile) {
    // The file name ends in .PDF in capitals and has an empty content type; the upload is still
    // accepted, so the extension check ignores case.
    MultipartForm form = uploadForm(pdfOfSize(5000), "scan.PDF", "", "  Barangay Clippings 2026 ", "Clippings");
    form.fields.emplace_back("author", " Office of the Mayor ");
    form.fields.emplace_back("year", "2026");
    form.fields.emplace_back("subject", "");
    // Unlike a PUT, an upload raises a licence count of 0 to 1 instead of refusing it, while 5000
    // is refused, as the refusal test shows.
    form.fields.emplace_back("total_licenses", "0");
    // A non-numeric loan period falls back to 7 days, while a number out of range such as -3 is
    // refused.
    form.fields.emplace_back("loan_days", "abc");
    const Answer made = upload(form);  // a .PDF name without a content type is enough
    ASSERT_EQ(made.status, 201) << made.body.dump();
    const Json& d = made.body["data"];
    EXPECT_EQ(d["source"], "upload");
    EXPECT_EQ(d["external_id"], nullptr);
    EXPECT_EQ(d["title"], "Barangay Clippings 2026");
    EXPECT_EQ(d["author"], "Office of the Mayor");
    EXPECT_EQ(d["subject"], nullptr);
    EXPECT_EQ(d["year"], 2026);
    EXPECT_EQ(d["is_holding"], true);
    EXPECT_EQ(d["requires_loan"], true);
    EXPECT_EQ(d["total_licenses"], 1);  // at least one
    EXPECT_EQ(d["loan_days"], 7);       // not a number
    EXPECT_EQ(d["reads_count"], 0);
    EXPECT_EQ(d["read"]["page_count"], nullptr);
    const Row row = service->db().get("SELECT file_path, added_by FROM ebooks WHERE id = ?", {d["id"]});
    EXPECT_EQ(row["file_path"], "device");
    EXPECT_EQ(row["added_by"], 2);
    // The whole file is kept as a blob in ebook_files, with all 5000 bytes stored.
    EXPECT_EQ(count("SELECT length(data) FROM ebook_files WHERE ebook_id = ?", {d["id"]}), 5000);

    // The name has no extension, but the content type names PDF with an extra parameter after ';',
    // and that is enough.
    MultipartForm plain = uploadForm(pdfOfSize(3000), "blob", "application/pdf; name=blob");
    EXPECT_EQ(upload(plain).status, 201);
}

TEST_F(EbooksTest, PageCountIsKeptOnlyForUploadsWhenItChanges) {
    const std::string path = "/ebooks/" + std::to_string(kOrdinance) + "/page-count";
    const std::string before = service->db().get("SELECT * FROM ebooks WHERE id = ?", {kOrdinance}).dump();
    // Patron A has not borrowed the title, yet each report is answered ok; 0, negatives, the
    // unchanged value 2, text and null all leave the row as it was.
    for (const Json& value : {Json(0), Json(-4), Json(2), Json("abc"), Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        const Answer a = call("POST", path, {{"page_count", value}}, patron);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, (Json{{"ok", true}}));
    }
    EXPECT_EQ(service->db().get("SELECT * FROM ebooks WHERE id = ?", {kOrdinance}).dump(), before);
    // A report for an online title is also answered ok, but its page count stays null because only
    // uploads keep one.
    EXPECT_EQ(call("POST", "/ebooks/1/page-count", {{"page_count", 300}}, patron).body, (Json{{"ok", true}}));
    EXPECT_TRUE(service->db().value("SELECT page_count FROM ebooks WHERE id = 1").is_null());

    // The clock moves so that a changed updated_at could be seen; the check below shows it does
    // not change.
    clock->advance(std::chrono::minutes(1));
    // The text "7.6" is read as a number and cut to 7, which differs from the stored 2, so it is
    // saved.
    EXPECT_EQ(call("POST", path, {{"page_count", "7.6"}}, patron).status, 200);
    const Row after = service->db().get("SELECT page_count, updated_at FROM ebooks WHERE id = ?", {kOrdinance});
    EXPECT_EQ(after["page_count"], 7);
    EXPECT_EQ(after["updated_at"], Json::parse(before)["updated_at"]);  // not touched
}

TEST_F(EbooksTest, FileLinkNeedsAnUploadAndTheRightToRead) {
    // An online title has no stored file, so staff and patrons alike get 404 before any loan
    // check.
    expectRefusal(call("GET", "/ebooks/1/file", {}, librarian), 404, "This eBook has no file.");
    expectRefusal(call("GET", "/ebooks/1/file", {}, patron), 404, "This eBook has no file.");
    const std::string path = "/ebooks/" + std::to_string(kOrdinance) + "/file";
    // A patron needs an active loan on an upload before getting a link.
    expectRefusal(call("GET", path, {}, patron), 403, "Borrow this eBook first to read it.");

    const Answer staff = call("GET", path, {}, librarian);
    ASSERT_EQ(staff.status, 200) << staff.body.dump();
    // Links are good for 600 seconds.
    EXPECT_EQ(staff.body["expires_in"], 600);
    const std::string url = staff.body["url"];
    // rfind with a start position of 0 checks that the link starts with this path and query.
    EXPECT_EQ(url.rfind("/files/ebooks/38?expires=", 0), 0u) << url;

    ASSERT_EQ(call("POST", "/ebooks/" + std::to_string(kOrdinance) + "/borrow", {}, patron).status, 201);
    EXPECT_EQ(call("GET", path, {}, patron).status, 200);

    // A title whose file row is missing hands out the empty link.
    service->db().run("DELETE FROM ebook_files WHERE ebook_id = ?", {kOrdinance});
    // The title exists and the caller may read it, but with no file row the answer is still 200,
    // with an empty url.
    EXPECT_EQ(call("GET", path, {}, librarian).body["url"], "");
}

TEST_F(EbooksTest, SignedLinkServesRangesUntilItExpires) {
    // The bytes are read straight from the store to compare with what the link serves.
    const std::string stored = *store::ebookFileBytes(service->db(), kOrdinance);
    const std::string url = call("GET", "/ebooks/" + std::to_string(kOrdinance) + "/file", {}, librarian).body["url"];

    const FileAnswer whole = follow(url);
    ASSERT_EQ(whole.status, 200) << whole.body.dump();
    EXPECT_EQ(header(whole, "Content-Type"), "application/pdf");
    EXPECT_EQ(header(whole, "Accept-Ranges"), "bytes");
    EXPECT_EQ(header(whole, "Content-Length"), std::to_string(stored.size()));
    EXPECT_EQ(readAll(whole), stored);

    struct Case {
        std::string range;
        int status;
        int64_t first;
        int64_t length;
    };
    const int64_t size = static_cast<int64_t>(stored.size());
    // Each case gives the expected status, start and length. For example, "bytes=-50" is the last
    // 50 bytes, an end past the file is cut back to the file size, and a start equal to the size
    // is not satisfiable.
    const Case cases[] = {
        {"bytes=10-99", 206, 10, 90},      {"bytes=100-", 206, 100, size - 100},
        {"bytes=-50", 206, size - 50, 50}, {"bytes=0-999999999", 206, 0, size},
        {"bytes=0-1,5-9", 200, 0, size},  // several ranges: the whole file
        {"items=1-2", 200, 0, size},       {"bytes=" + std::to_string(size) + "-", 416, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const FileAnswer a = follow(url, c.range);
        ASSERT_EQ(a.status, c.status) << a.body.dump();
        if (c.status == 416) {
            EXPECT_EQ(header(a, "Content-Range"), "bytes */" + std::to_string(size));
            continue;
        }
        EXPECT_EQ(a.length, c.length);
        EXPECT_EQ(readAll(a), stored.substr(c.first, c.length));
        if (c.status == 206) {
            // The end in Content-Range is inclusive, so "bytes=10-99" reports 10-99/size for 90
            // bytes.
            EXPECT_EQ(header(a, "Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                      std::to_string(c.first + c.length - 1) + "/" +
                                                      std::to_string(size));
        }
    }

    // Forged, borrowed from another title, cut short or expired: one answer that tells nothing.
    std::string forged = url;
    // The signature is the last parameter, so changing the final character to a different digit
    // alters only the signature.
    forged.back() = forged.back() == '0' ? '1' : '0';
    std::string otherTitle = url;
    // The id 38 becomes 39 and the signature stays the same, so the signature must cover the id.
    otherTitle.replace(otherTitle.find("/38?"), 4, "/39?");
    // Cutting at &signature leaves only the path and the expiry.
    const std::string unsigned_ = url.substr(0, url.find("&signature"));
    std::string later = url;
    // e points just past "expires="; the digits up to the first '&' are replaced with a time one
    // hour later, while the signature stays the one made for the old time.
    const size_t e = later.find("expires=") + 8;
    later.replace(e, later.find('&') - e, std::to_string(std::stoll(later.substr(e)) + 3600));
    for (const std::string& bad : {forged, otherTitle, unsigned_, later}) {
        SCOPED_TRACE(bad);
        const FileAnswer refused = follow(bad);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(refused.body,
                  (Json{{"message", "This file link is not valid or has expired. Open the eBook again."}}));
        // A refusal carries no reader, so no file bytes can be streamed.
        EXPECT_FALSE(refused.read);
    }
    // A non-numeric id is answered 404, not with the 403 given to a bad signature.
    EXPECT_EQ(follow("/files/ebooks/abc?expires=1&signature=x").status, 404);

    clock->advance(std::chrono::seconds(600));
    // A link that is exactly 600 seconds old is still served; one second more and it is refused.
    EXPECT_EQ(follow(url).status, 200);  // good through its last second
    clock->advance(std::chrono::seconds(1));
    const FileAnswer expired = follow(url);
    EXPECT_EQ(expired.status, 403);
    // The expired link gets the same body as the forged one, so the answer does not reveal which
    // check failed.
    EXPECT_EQ(expired.body, follow(forged).body);

    // A link to a file deleted after it was handed out finds nothing.
    const std::string fresh = call("GET", "/ebooks/39/file", {}, librarian).body["url"];
    service->db().run("DELETE FROM ebook_files WHERE ebook_id = 39");
    EXPECT_EQ(follow(fresh).status, 404);
}

TEST_F(EbooksTest, KeptFileHandlesFollowTheStore) {
    // Reading one file keeps a handle (and so a snapshot) open; a file stored afterwards, and one
    // stored again under the same id, are still served as they are now.
    const std::string url = call("GET", "/ebooks/38/file", {}, librarian).body["url"];
    ASSERT_EQ(follow(url, "bytes=0-9").status, 206);
    // The first ten bytes are the PDF header that the test files begin with.
    EXPECT_EQ(readAll(follow(url, "bytes=0-9")), "%PDF-1.4\n%");
    // Both reads of title 38 went through a single kept handle.
    EXPECT_EQ(service->library().ebookFileReader().openHandles(), 1u);

    const std::string pdf = pdfOfSize(300000);
    // This upload is stored after the handle was opened, yet its link serves its full bytes.
    const Answer made = upload(uploadForm(pdf));
    ASSERT_EQ(made.status, 201);
    const std::string id = std::to_string(made.body["data"]["id"].get<int64_t>());
    const std::string fresh = call("GET", "/ebooks/" + id + "/file", {}, librarian).body["url"];
    EXPECT_EQ(readAll(follow(fresh)), pdf);

    const std::string replaced = pdfOfSize(200000);
    // The file is overwritten under the same id, and the next read returns the new bytes, not the
    // old ones.
    store::saveEbookFile(service->db(), std::stoll(id), replaced);
    EXPECT_EQ(readAll(follow(fresh)), replaced);

    // Idle handles are closed by the upkeep.
    service->library().ebookFileReader().closeIdle(std::chrono::seconds(0));
    EXPECT_EQ(service->library().ebookFileReader().openHandles(), 0u);
}

TEST_F(EbooksTest, FiftyMegabyteUploadRoundTripsThroughALink) {
    const std::string pdf = pdfOfSize(50 * 1024 * 1024);
    const Answer made = upload(uploadForm(pdf, "big.pdf"));
    ASSERT_EQ(made.status, 201) << made.body.dump();
    const std::string id = std::to_string(made.body["data"]["id"].get<int64_t>());
    const std::string url = call("GET", "/ebooks/" + id + "/file", {}, librarian).body["url"];

    // The range starts 20 MiB plus 12345 bytes into the file and covers 65536 bytes, exactly one
    // of readAll's chunks.
    const int64_t first = 20 * 1024 * 1024 + 12345, last = first + 65535;
    const FileAnswer middle = follow(url, "bytes=" + std::to_string(first) + "-" + std::to_string(last));
    ASSERT_EQ(middle.status, 206) << middle.body.dump();
    EXPECT_EQ(readAll(middle), pdf.substr(first, last - first + 1));
    const FileAnswer whole = follow(url);
    EXPECT_EQ(whole.length, static_cast<int64_t>(pdf.size()));
    // EXPECT_TRUE is used because, on failure, EXPECT_EQ would print both 50 MB strings.
    EXPECT_TRUE(readAll(whole) == pdf);
}

}  // namespace
}  // namespace tomewright::testing
