// E-book PDFs through the HTTP front: multipart uploads up to the file's own size rule, signed
// links whose bytes are streamed in ranges, and links that are forged or have run out.
#include <gtest/gtest.h>
#include <httplib.h>

#include "server/ebook_file_reply.h"
#include "tests/server/running_front.h"
#include "tests/server/server_process.h"
#include "tests/support/pdf_files.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Parses the reply body as JSON; the result must not be null.
Json bodyOf(const httplib::Result& r) { return Json::parse(r->body); }

// The PDF is taken by value and moved into the file part, which carries the file name and the
// application/pdf type beside the two text fields.
httplib::MultipartFormDataItems uploadItems(std::string pdf, const std::string& fileName = "ordinance.pdf") {
    return {{"title", "Barangay Ordinance 12", "", ""},
            {"material_type", "Ordinances", "", ""},
            {"file", std::move(pdf), fileName, "application/pdf"}};
}

// A failed login is recorded as a test failure, but the function still goes on to read the token.
std::string signInOver(httplib::Client& c) {
    auto login = c.Post("/api/login", R"({"library_number":"LIB2026-00002","password":"tomewright-librarian"})",
                        "application/json");
    EXPECT_TRUE(login && login->status == 200);
    return bodyOf(login)["token"];
}

// The front in this process over the fixture's service, with the server's file hook, so the test
// can move the clock past a link's lifetime.
class EbookFilesOverHttp : public ServiceTest {
protected:
    // File-link requests go through ebookFileReply and all others through service->respond, both
    // over the fixture's service, so the fixture's clock governs link expiry.
    void SetUp() override {
        ServerOptions options;
        options.files = [this](const Request& request) { return ebookFileReply(*service, request); };
        front = std::make_unique<RunningFront>([this](const Request& request) { return service->respond(request); },
                                               options);
        client = std::make_unique<httplib::Client>("127.0.0.1", front->port());
        token = signInOver(*client);
    }
    // The front is stopped here in TearDown.
    void TearDown() override { front.reset(); }

    // Uploads and answers the new title's file link, as the API root sees it.
    std::pair<int64_t, std::string> uploadAndLink(const std::string& pdf) {
        // Each upload must answer 201, and its link must last 600 s; "/api" is put in front of the
        // returned url so it can be requested at this front.
        auto made = client->Post("/api/ebooks", {{"Authorization", "Bearer " + token}}, uploadItems(pdf));
        EXPECT_TRUE(made);
        EXPECT_EQ(made->status, 201) << made->body;
        const int64_t id = bodyOf(made)["data"]["id"];
        auto link = client->Get("/api/ebooks/" + std::to_string(id) + "/file", {{"Authorization", "Bearer " + token}});
        EXPECT_EQ(link->status, 200);
        EXPECT_EQ(bodyOf(link)["expires_in"], 600);
        return {id, "/api" + bodyOf(link)["url"].get<std::string>()};
    }
    // Rows are counted straight from the store, so a refused upload that still wrote a row would
    // show.
    int64_t ebookCount() { return service->db().value("SELECT count(*) FROM ebooks").get<int64_t>(); }

    std::unique_ptr<RunningFront> front;
    std::unique_ptr<httplib::Client> client;
    std::string token;
};

TEST_F(EbookFilesOverHttp, FiftyMegabytesUpAndAMiddleRangeBack) {
    // 50 × 1024 × 1024 = 52,428,800 bytes.
    const std::string pdf = pdfOfSize(50 * 1024 * 1024);
    const auto [id, url] = uploadAndLink(pdf);

    // first = 32,505,856 + 777 = 32,506,633, which is not on a MiB boundary; the last byte is
    // first + 65,536 − 1 = 32,572,168.
    const size_t first = 31 * 1024 * 1024 + 777, length = 64 * 1024;
    auto part =
        client->Get(url, {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(first + length - 1)}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(part->get_header_value("Accept-Ranges"), "bytes");
    // The header has the form "bytes first-last/total", with the last byte included.
    EXPECT_EQ(
        part->get_header_value("Content-Range"),
        "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" + std::to_string(pdf.size()));
    // EXPECT_TRUE on == keeps a failure from printing the compared bytes, as EXPECT_EQ would.
    EXPECT_TRUE(part->body == pdf.substr(first, length));

    // A suffix range asks for the last 100 bytes, whatever the size.
    auto tail = client->Get(url, {{"Range", "bytes=-100"}});
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, pdf.substr(pdf.size() - 100));
    auto beyond = client->Get(url, {{"Range", "bytes=" + std::to_string(pdf.size()) + "-"}});
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */" + std::to_string(pdf.size()));

    // With no Range header the whole file comes back as a 200 with its full length.
    auto whole = client->Get(url);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(pdf.size()));
    EXPECT_TRUE(whole->body == pdf);
}

TEST_F(EbookFilesOverHttp, LinksThatAreForgedOrRunOutRevealNothing) {
    const auto [id, url] = uploadAndLink(pdfOfSize(4096));
    // other is an id the signature was not made for.
    const std::string other = std::to_string(id + 1);
    // The last character is flipped between '0' and '1', so it always differs; the third link
    // keeps the real signature but names another title.
    const std::string forged[] = {
        url.substr(0, url.size() - 1) + (url.back() == '0' ? "1" : "0"),  // one signature digit changed
        url.substr(0, url.find('?')),                                     // no signature at all
        "/api/files/ebooks/" + other + url.substr(url.find('?')),         // another title's file
    };
    for (const std::string& link : forged) {
        auto r = client->Get(link);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << link;
        EXPECT_EQ(bodyOf(r)["message"], "This file link is not valid or has expired. Open the eBook again.");
        // No "%PDF" header in the body means none of the file's bytes leaked into the refusal.
        EXPECT_EQ(r->body.find("%PDF"), std::string::npos);
    }

    // The real link works first, so the later 403 can only come from the time passed.
    EXPECT_EQ(client->Get(url)->status, 200);
    // 601 s is one second past the 600 s lifetime.
    clock->advance(std::chrono::seconds(601));
    auto expired = client->Get(url);
    EXPECT_EQ(expired->status, 403);
    EXPECT_EQ(bodyOf(expired)["message"], "This file link is not valid or has expired. Open the eBook again.");
}

// 104,857,600 bytes is exactly 100 MiB; the multipart request around it is larger still, so only a
// limit on the file itself lets it pass.
TEST_F(EbookFilesOverHttp, TheSizeRuleIsTheFilesNotTheRequests) {
    const int64_t before = ebookCount();
    auto exact =
        client->Post("/api/ebooks", {{"Authorization", "Bearer " + token}}, uploadItems(pdfOfSize(104'857'600)));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->status, 201) << exact->body.substr(0, 200);

    auto over =
        client->Post("/api/ebooks", {{"Authorization", "Bearer " + token}}, uploadItems(pdfOfSize(104'857'601)));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 422);
    EXPECT_EQ(bodyOf(over)["errors"]["file"][0], "The file may not be greater than 100 MB.");
    // Only the exact-size upload added a row.
    EXPECT_EQ(ebookCount(), before + 1);
}

TEST_F(EbookFilesOverHttp, BadUploadsAreRefusedAndWriteNothing) {
    const int64_t before = ebookCount();
    const std::string auth = "Bearer " + token;

    // A text part with a .txt name and text/plain type is refused as not a PDF.
    auto notPdf = client->Post("/api/ebooks", {{"Authorization", auth}},
                               httplib::MultipartFormDataItems{{"title", "Minutes", "", ""},
                                                               {"material_type", "Ordinances", "", ""},
                                                               {"file", "just text", "minutes.txt", "text/plain"}});
    EXPECT_EQ(notPdf->status, 422);
    EXPECT_EQ(bodyOf(notPdf)["errors"]["file"][0], "The file must be a PDF.");

    // A form whose closing boundary never comes: cut off in transfer.
    const std::string cut =
        "--xyz\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMinutes\r\n"
        "--xyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"m.pdf\"\r\n"
        "Content-Type: application/pdf\r\n\r\n%PDF-1.4 and then nothing";
    // A body whose closing boundary never comes must get a 4xx with a JSON message, not a 5xx.
    auto truncated = client->Post("/api/ebooks", {{"Authorization", auth}}, cut, "multipart/form-data; boundary=xyz");
    ASSERT_TRUE(truncated);
    EXPECT_GE(truncated->status, 400);
    EXPECT_LT(truncated->status, 500);
    EXPECT_TRUE(bodyOf(truncated).contains("message"));

    // Neither refused upload left a row behind.
    EXPECT_EQ(ebookCount(), before);
}

// The server program hands out links under its API root and serves them itself.
TEST(EbookFilesServer, TheProgramsLinksLeadToTheFile) {
    // Uses the real server process, whose link urls already start with the API root, unlike the
    // in-process front.
    TempDir data;
    ServerProcess server(data.path(), "2026-11-05 10:00:00");
    httplib::Client c("127.0.0.1", server.port);
    const std::string token = signInOver(c);
    const std::string pdf = pdfOfSize(200'000);
    auto made = c.Post("/api/ebooks", {{"Authorization", "Bearer " + token}}, uploadItems(pdf));
    ASSERT_EQ(made->status, 201) << made->body;
    auto link = c.Get("/api/ebooks/" + std::to_string(bodyOf(made)["data"]["id"].get<int64_t>()) + "/file",
                      {{"Authorization", "Bearer " + token}});
    const std::string url = bodyOf(link)["url"];
    // rfind with position 0 only matches at the start, so this checks that the url begins with the
    // prefix.
    ASSERT_EQ(url.rfind("/api/files/ebooks/", 0), 0u) << url;
    // The range 1000-1999 includes both ends, so it is 1000 bytes.
    auto part = c.Get(url, {{"Range", "bytes=1000-1999"}});
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, pdf.substr(1000, 1000));
}

}  // namespace
}  // namespace tomewright::testing
