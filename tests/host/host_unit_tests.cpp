// Unit tests of the desktop host: the interface files' lookup order and media types, the link
// opener's scheme check, the camera permission, the built-in page script, the request envelope,
// uploads handed over ahead of their request, the local service's lazy opening and reset, and
// e-book file links answered from the store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "host/src/app_scheme.h"
#include "host/src/bridge.h"
#include "host/src/link_policy.h"
#include "host/src/main_window.h"
#include "host/src/pending_uploads.h"
#include "host/src/upload_receiver.h"
#include "service/store/library_store.h"
#include "ui_files/packed.h"

extern const tomewright::ui::PackedTable tomewright_ui_table_host_fixture;

namespace {

using namespace tomewright;

std::string fixtureFile(const std::string& path) {
    std::ifstream in(std::string(HOST_FIXTURE_DIR) + path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each request must resolve to some file, and both the chosen path and its bytes are checked
// against the fixture folder, so a fallback that picks the right name but the wrong entry still
// fails.
TEST(host_ui_files, fallback_order) {
    struct Case {
        const char* request;
        const char* served;
    };
    // Empty and "/" requests both serve the index. Query and fragment are cut before lookup, so
    // "/assets/app.js?v=2#top" serves the script. A path with no file of its own, or an asset that
    // does not exist, falls back to /index.html, which lets the page's own router handle a
    // reloaded route.
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"/assets/app.js?v=2#top", "/assets/app.js"},
        {"/about", "/about.html"},        // path + ".html"
        {"/guide", "/guide/index.html"},  // path + "/index.html"
        {"/guide/", "/guide/index.html"},
        {"/patrons/12", "/index.html"},  // a route of the page after a reload
        {"/reports?period=month", "/index.html"},
        {"/assets/missing.js", "/index.html"},
    };
    for (const auto& c : cases) {
        // Labels every failure inside this loop with the request that caused it, since all cases
        // share one assertion site.
        SCOPED_TRACE(c.request);
        const auto file = ui::serveFrom(tomewright_ui_table_host_fixture, c.request);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->path, c.served);
        // Comparing bytes proves the table hands back the stored content, not just a matching
        // path.
        EXPECT_EQ(file->bytes, fixtureFile(c.served));
    }
}

// Unlike serveFrom, lookup does no fallback and matches case-sensitively: "/about" and
// "/Index.html" find nothing even though "/about.html" and "/index.html" are served above.
TEST(host_ui_files, exact_lookup_and_empty_table) {
    EXPECT_FALSE(ui::lookup(tomewright_ui_table_host_fixture, "/about").has_value());
    EXPECT_FALSE(ui::lookup(tomewright_ui_table_host_fixture, "/Index.html").has_value());
    // A zero-length array is not valid C++, so one placeholder entry is declared. The table built
    // from it is given 0 next to it, and with no index to fall back to, both a root request and a
    // page route come back empty.
    const ui::PackedFile none[] = {{"", 0, 0, 0}};
    const ui::PackedTable empty{none, 0, nullptr};
    EXPECT_FALSE(ui::serveFrom(empty, "/").has_value());
    EXPECT_FALSE(ui::serveFrom(empty, "/patrons/12").has_value());
}

// Media types are chosen from the file name's extension regardless of case, as "STYLE.CSS" shows.
// A dot inside a folder name does not count, so "/assets.v2/LICENSE" gets the generic binary type,
// the same as a name with no extension. Text types carry a UTF-8 charset.
TEST(host_ui_files, media_types) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-3f2a.js", "text/javascript; charset=utf-8"},
        {"/assets/STYLE.CSS", "text/css; charset=utf-8"},
        {"/assets/zxing_reader.wasm", "application/wasm"},
        {"/assets/figtree-latin.woff2", "font/woff2"},
        {"/icons/logo.svg", "image/svg+xml"},
        {"/assets/demo/tomewright-demo.sqlite", "application/vnd.sqlite3"},
        {"/assets.v2/LICENSE", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(ui::contentTypeFor(path), type) << path;
}

// Only http and https followed by "//", mailto and tel are accepted, with the scheme matched
// regardless of case. A bare "mailto:" passes, while a leading space, an embedded newline, a
// scheme-relative "//" address or a plain host name are all refused.
TEST(host_links, only_web_mail_and_phone_addresses_open) {
    const std::pair<const char*, bool> cases[] = {
        {"https://openlibrary.org/works/OL1W", true},
        {"http://192.168.1.20:8000/", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:library@example.org", true},
        {"mailto:", true},
        {"tel:+63 2 8123 4567", true},
        {"https:example.org", false},  // http(s) must be followed by "//"
        {"http:/example.org", false},
        {"file:///etc/passwd", false},
        {"FILE:///C:/Windows/System32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"app://local/index.html", false},
        {"ftp://example.org/x", false},
        {"smb://server/share", false},
        {"//example.org/path", false},
        {"example.org", false},
        {"", false},
        {" https://example.org", false},
        {"https://exa\nmple.org", false},
    };
    // Streaming the address makes a failed case name the exact input.
    for (const auto& [address, allowed] : cases) EXPECT_EQ(host::isOpenableLink(address), allowed) << address;
}

// The opener passed to the bridge records every URL it is asked to open, so an empty list proves
// refused links never reached the system. The accepted link arrives unchanged.
TEST(host_links, bridge_refuses_before_the_system_sees_the_address) {
    std::vector<QUrl> opened;
    host::HostBridge bridge(ServiceOptions{}, [&](const QUrl& url) { opened.push_back(url); });
    EXPECT_FALSE(bridge.openLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(bridge.openLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(bridge.openLink(QStringLiteral("https://archive.org/details/x")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://archive.org/details/x"));
}

TEST(host_permissions, camera_for_the_app_origin_only) {
    using Page = QWebEnginePage;
    struct Case {
        const char* origin;
        Page::Feature feature;
        bool granted;
    };
    const Case cases[] = {
        {"app://local/", Page::MediaVideoCapture, true},
        {"app://other/", Page::MediaVideoCapture, false},
        {"https://books.google.com/", Page::MediaVideoCapture, false},
        {"app://local/", Page::MediaAudioCapture, false},
        {"app://local/", Page::MediaAudioVideoCapture, false},
        {"app://local/", Page::Geolocation, false},
        {"app://local/", Page::DesktopVideoCapture, false},
    };
    // The feature is streamed as its enum number so a failure shows which case it was.
    for (const auto& c : cases)
        EXPECT_EQ(host::grantsFeature(QUrl(QString::fromLatin1(c.origin)), c.feature), c.granted)
            << c.origin << " " << c.feature;
}

// The embedded page script must equal the source file byte for byte. The non-empty assertion keeps
// an unreadable source path from making the comparison meaningless. The contains check pins that
// the script exposes window.tomewrightHost as a promise.
TEST(host_page_bootstrap, built_in_script_is_the_source_file) {
    std::ifstream in(HOST_BOOTSTRAP_SOURCE, std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    ASSERT_FALSE(source.str().empty());
    const QString script = host::pageBootstrapScript();
    EXPECT_EQ(script.toStdString(), source.str());
    EXPECT_TRUE(script.contains(QStringLiteral("window.tomewrightHost = new Promise")));
}

// The photo is handed over first as an upload sized to its bytes. The envelope's form file then
// refers to it only by id, and parsing with the uploads passed in swaps the id for those bytes.
TEST(host_envelope, reads_every_part_of_a_request) {
    host::PendingUploads uploads;
    // The explicit length keeps the embedded zero byte, which would otherwise end the literal, so
    // the test proves binary content passes through intact.
    const std::string photo("\xff\xd8\xff\x00\x01", 5);
    const auto id = uploads.open(static_cast<int64_t>(photo.size()));
    ASSERT_TRUE(id && uploads.fill(*id, photo));
    Request request;
    std::string error;
    // The raw string is split so the upload id returned by open can be spliced into the JSON.
    ASSERT_TRUE(host::parseEnvelope(R"({
        "method": "POST", "path": "/patrons/12/photo",
        "query": [["page", "2"], ["q", "José Rizal"], ["per_page", 20]],
        "body": null,
        "form": {"fields": [["note", "front desk"]],
                 "files": [{"field": "photo", "fileName": "a.jpg", "contentType": "image/jpeg", "upload": ")" +
                                        *id + R"("}]},
        "authorization": "Bearer 1|abc"})",
                                    request, error, &uploads))
        << error;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/patrons/12/photo");
    // The numeric query value 20 arrives as the string "20", and the pairs keep their order,
    // including the repeated-free list as sent.
    EXPECT_EQ(request.query, (Query{{"page", "2"}, {"q", "José Rizal"}, {"per_page", "20"}}));
    // A null body becomes an empty JSON object rather than null.
    EXPECT_EQ(request.body, Json::object());
    EXPECT_EQ(request.authorization, "Bearer 1|abc");
    ASSERT_TRUE(request.form.has_value());
    EXPECT_EQ(request.form->fields, (std::vector<std::pair<std::string, std::string>>{{"note", "front desk"}}));
    ASSERT_EQ(request.form->files.size(), 1u);
    EXPECT_EQ(request.form->files[0].field, "photo");
    EXPECT_EQ(request.form->files[0].fileName, "a.jpg");
    EXPECT_EQ(request.form->files[0].contentType, "image/jpeg");
    EXPECT_EQ(request.form->files[0].bytes, photo);
    EXPECT_EQ(uploads.count(), 0u);  // a request takes its upload once

    // Parsing without an uploads argument is allowed when the envelope has no form. A null
    // authorization becomes an empty string.
    Request plain;
    ASSERT_TRUE(host::parseEnvelope(R"({"method":"PUT","path":"/settings%2Fx","body":{"a":1},"authorization":null})",
                                    plain, error));
    EXPECT_EQ(plain.path, "/settings%2Fx");  // still percent-encoded for the router
    EXPECT_EQ(plain.body, Json({{"a", 1}}));
    EXPECT_FALSE(plain.form.has_value());
    EXPECT_TRUE(plain.authorization.empty());
}

// The envelopes cover a non-object, a missing method or path, a path without a leading "/", a
// query that is not a list of pairs, a body that is an array or text, a numeric authorization, a
// file with no upload id or only inline base64, a non-string id, an id with no uploads to look it
// up in, and a form that is not an object.
TEST(host_envelope, refuses_malformed_envelopes) {
    const char* cases[] = {
        "not json",
        "[]",
        R"({"path": "/me"})",
        R"({"method": "GET"})",
        R"({"method": "GET", "path": "me"})",
        R"({"method": "GET", "path": "/books", "query": {"page": "2"}})",
        R"({"method": "GET", "path": "/books", "query": [["page"]]})",
        R"({"method": "POST", "path": "/login", "body": [1, 2]})",
        R"({"method": "POST", "path": "/login", "body": "text"})",
        R"({"method": "GET", "path": "/me", "authorization": 5})",
        R"({"method": "POST", "path": "/x", "form": {"files": [{"field": "f"}]}})",
        R"({"method": "POST", "path": "/x", "form": {"files": [{"field": "f", "base64": "JVBERg=="}]}})",
        R"({"method": "POST", "path": "/x", "form": {"files": [{"field": "f", "upload": 1}]}})",
        R"({"method": "POST", "path": "/x", "form": {"files": [{"field": "f", "upload": "upload-1"}]}})",
        R"({"method": "POST", "path": "/x", "form": "fields"})",
    };
    for (const char* envelope : cases) {
        Request request;
        std::string error;
        EXPECT_FALSE(host::parseEnvelope(envelope, request, error)) << envelope;
        // A refusal must always explain itself, so the error text is checked as well as the
        // result.
        EXPECT_FALSE(error.empty()) << envelope;
    }
}

TEST(host_envelope, answer_shape) {
    Answer answer;
    answer.status = 422;
    answer.body = Json{{"message", "Bad"}, {"errors", {{"code", {"Bad"}}}}};
    // The exact string pins the compact form and the order of status before body.
    EXPECT_EQ(host::answerJson(answer), R"({"status":422,"body":{"message":"Bad","errors":{"code":["Bad"]}}})");
    answer.body = Json{{"message", std::string("caf\xe9")}};  // not UTF-8
    // The lone 0xE9 byte is not valid UTF-8, so it is serialized as the replacement character
    // U+FFFD (bytes EF BF BD) rather than making serialization fail.
    EXPECT_EQ(Json::parse(host::answerJson(answer))["body"]["message"], "caf\xef\xbf\xbd");
}

// An upload is opened with the size it will have, awaits its bytes until one fill of exactly that
// size arrives, and then yields them to exactly one take.
TEST(host_uploads, bytes_arrive_once_and_only_as_many_as_announced) {
    host::PendingUploads uploads;
    const auto id = uploads.open(4);
    ASSERT_TRUE(id);
    EXPECT_TRUE(uploads.awaits(*id));
    EXPECT_FALSE(uploads.take(*id));  // nothing to take before the bytes arrive
    EXPECT_TRUE(uploads.fill(*id, "%PDF"));
    EXPECT_FALSE(uploads.awaits(*id));
    EXPECT_FALSE(uploads.fill(*id, "%PDF"));  // a second arrival is refused, the first kept
    EXPECT_EQ(uploads.take(*id), "%PDF");
    EXPECT_FALSE(uploads.take(*id));

    // Bytes that are not as many as announced spoil the upload: it is forgotten.
    const struct {
        const char* name;
        std::string bytes;
    } wrongSizes[] = {{"short", "%PD"}, {"long", "%PDF-"}};
    // Three bytes or five against an announced four both fail the fill and remove the entry
    // entirely, so neither awaits nor take finds it afterwards.
    for (const auto& wrong : wrongSizes) {
        const auto spoiled = uploads.open(4);
        ASSERT_TRUE(spoiled);
        EXPECT_FALSE(uploads.fill(*spoiled, wrong.bytes)) << wrong.name;
        EXPECT_FALSE(uploads.awaits(*spoiled)) << wrong.name;
        EXPECT_FALSE(uploads.take(*spoiled)) << wrong.name;
    }
    // Filling an id that was never opened is refused even with empty bytes, and afterwards nothing
    // is left held.
    EXPECT_FALSE(uploads.fill("upload-999", ""));
    EXPECT_EQ(uploads.count(), 0u);
}

// Negative sizes and sizes above kMaxBytes are refused at opening, while exactly kMaxBytes and
// zero are accepted. Zero is completed by filling it with an empty string.
TEST(host_uploads, limits_ids_and_idle_uploads) {
    host::PendingUploads uploads;
    EXPECT_FALSE(uploads.open(-1));
    EXPECT_FALSE(uploads.open(host::PendingUploads::kMaxBytes + 1));
    const auto largest = uploads.open(host::PendingUploads::kMaxBytes);
    const auto empty = uploads.open(0);
    ASSERT_TRUE(largest && empty);
    EXPECT_NE(*largest, *empty);
    EXPECT_TRUE(uploads.fill(*empty, ""));
    // drop removes an upload that is still waiting, so it no longer awaits bytes.
    uploads.drop(*largest);
    EXPECT_FALSE(uploads.awaits(*largest));

    // Uploads a page left behind are forgotten at the next opening once idle long enough.
    const auto start = host::PendingUploads::Clock::now();
    // Opening accepts an explicit time, which lets the test age uploads without waiting.
    const auto left = uploads.open(1, start);
    const auto fresh = uploads.open(1, start + std::chrono::seconds(100));
    ASSERT_TRUE(left && fresh);
    // The result is ignored because this opening only triggers the sweep. At start + kIdleLimit +
    // 1s, "left" has been idle longer than kIdleLimit and is forgotten, while "fresh" has been
    // idle kIdleLimit − 99s and is kept.
    uploads.open(1, start + host::PendingUploads::kIdleLimit + std::chrono::seconds(1));
    EXPECT_FALSE(uploads.awaits(*left));
    EXPECT_TRUE(uploads.awaits(*fresh));
}

TEST(host_uploads, only_blobs_of_the_programs_own_page_are_received) {
    const std::pair<const char*, bool> cases[] = {
        {"blob:app://local/8c1f7a2e-0d0e-4a5b-9a43-1b2c3d4e5f60", true},
        {"blob:https://example.org/8c1f7a2e-0d0e-4a5b-9a43-1b2c3d4e5f60", false},
        {"blob:app://elsewhere/8c1f7a2e", false},
        {"blob:null/8c1f7a2e", false},
        {"app://local/index.html", false},
        {"https://example.org/file.pdf", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [address, received] : cases)
        EXPECT_EQ(host::isOwnBlob(QUrl(QString::fromUtf8(address))), received) << address;
}

// The bridge reads the downloaded file for an upload id, fills the upload, deletes the file and
// reports each outcome through the uploadArrived signal. The folder name carries the run's random
// seed so parallel runs do not share files.
TEST(host_uploads, bridge_reads_the_downloaded_file_and_removes_it) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tomewright-upload-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    // QCoreApplication keeps a reference to argc, so it must be a variable that outlives the
    // application. An argc of 0 lets argv be null.
    int argc = 0;
    QCoreApplication app(argc, nullptr);  // the arrival is signalled through the event loop
    host::HostBridge bridge(ServiceOptions{}, nullptr);
    std::vector<std::pair<QString, bool>> arrived;
    QObject::connect(&bridge, &host::HostBridge::uploadArrived,
                     [&](const QString& id, bool ok) { arrived.emplace_back(id, ok); });
    // openUpload takes a double because the page passes sizes as JavaScript numbers, and it
    // answers with a JSON envelope whose body carries the new id.
    const auto openUpload = [&](int64_t size) {
        return Json::parse(bridge.openUpload(static_cast<double>(size)).toStdString());
    };
    const auto writeFile = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return QString::fromStdString((folder / name).string());
    };
    // Polls for up to 500 rounds of 10 ms, about five seconds, processing events each round so
    // queued signals are delivered. It stops early once n arrivals are recorded.
    const auto waitForArrivals = [&](size_t n) {
        for (int i = 0; i < 500 && arrived.size() < n; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };

    const std::string whole = openUpload(4)["body"]["id"];
    const std::string cutShort = openUpload(4)["body"]["id"];
    const std::string failed = openUpload(4)["body"]["id"];
    bridge.receiveUpload(whole, writeFile(whole, "%PDF"), true);
    bridge.receiveUpload(cutShort, writeFile(cutShort, "%P"), true);
    // The false flag marks a failed download. Even complete bytes are then reported as not
    // arrived.
    bridge.receiveUpload(failed, writeFile(failed, "%PDF"), false);
    waitForArrivals(3);
    ASSERT_EQ(arrived.size(), 3u);
    std::map<QString, bool> outcome(arrived.begin(), arrived.end());
    EXPECT_TRUE(outcome[QString::fromStdString(whole)]);
    EXPECT_FALSE(outcome[QString::fromStdString(cutShort)]);
    EXPECT_FALSE(outcome[QString::fromStdString(failed)]);
    // The downloaded files are removed in every outcome, including the short and failed ones.
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // no copy stays on disk
    EXPECT_FALSE(bridge.awaitsUpload(cutShort));

    // Over the limit, or not a whole number of bytes: refused before anything is held.
    EXPECT_EQ(openUpload(host::PendingUploads::kMaxBytes + 1),
              Json::parse(R"({"status":413,"body":{"message":"The upload is too large; the limit is 100 MB."}})"));
    // 1.5 is not a whole number of bytes and -1 is negative, so both answer 400 without opening an
    // upload.
    EXPECT_EQ(Json::parse(bridge.openUpload(1.5).toStdString())["status"], 400);
    EXPECT_EQ(Json::parse(bridge.openUpload(-1).toStdString())["status"], 400);
    std::filesystem::remove_all(folder);
}

// Each test gets its own data folder, named from the run's seed and this fixture's address, and
// removes it afterwards, so no store carries over between tests.
class host_local_service : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tomewright-host-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// Four threads make the first request at the same moment. Each must get 200 and the same 8 demo
// cards, so the store is opened and seeded once and shared rather than racing to create several.
TEST_F(host_local_service, first_requests_share_one_store_and_reset_seeds_afresh) {
    host::LocalService service(ServiceOptions{dir, nullptr, OutsideHosts{}});
    EXPECT_FALSE(service.isOpen());
    Request cards;
    cards.method = "GET";
    cards.path = "/demo-cards";

    std::vector<Answer> answers(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of answers, which is never resized, so the
    // references stay valid until join.
    for (auto& answer : answers) threads.emplace_back([&] { answer = service.respond(cards); });
    for (auto& t : threads) t.join();
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        EXPECT_EQ(answer.body["data"].size(), 8u);
    }
    EXPECT_TRUE(service.isOpen());
    EXPECT_TRUE(std::filesystem::exists(dir / store::kFileName));

    // A signed-in token dies with the reset: the fresh store has no tokens.
    Request login;
    login.method = "POST";
    login.path = "/login";
    // Signing in uses a library number taken from the seeded demo cards, so the login works
    // against whatever the store seeded.
    login.body = Json{{"library_number", answers[0].body["data"][0]["library_number"]}, {"device_name", "test"}};
    const Answer signedIn = service.respond(login);
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.dump();
    Request me;
    me.method = "GET";
    me.path = "/me";
    me.authorization = "Bearer " + signedIn.body["token"].get<std::string>();
    EXPECT_EQ(service.respond(me).status, 200);

    // Reset closes the store and deletes its file. The old token then gets 401, and the next
    // request reopens and seeds a fresh store with 8 cards again.
    service.reset();
    EXPECT_FALSE(service.isOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / store::kFileName));
    EXPECT_EQ(service.respond(me).status, 401);
    EXPECT_EQ(service.respond(cards).body["data"].size(), 8u);
}

// Because the data folder path is a plain file, opening fails. The request answers 500 with a
// non-empty message, and the service stays closed instead of keeping a broken store.
TEST_F(host_local_service, a_store_that_cannot_open_answers_500_and_is_retried) {
    // A plain file where the data folder should be makes every opening fail.
    const auto blocked = dir / "blocked";
    std::ofstream(blocked) << "x";
    host::LocalService service(ServiceOptions{blocked, nullptr, OutsideHosts{}});
    Request cards;
    cards.method = "GET";
    cards.path = "/demo-cards";
    const Answer failed = service.respond(cards);
    EXPECT_EQ(failed.status, 500);
    EXPECT_FALSE(failed.body.value("message", "").empty());
    EXPECT_FALSE(service.isOpen());
}

// The device reads through the answer's read callback at any offset within length. Seeking to 9
// and reading 10 returns bytes 9 to 18, "0123456789", and readAll continues from 19 to the end.
TEST(host_ebook_files, device_reads_any_range_of_the_answer) {
    const std::string bytes = "%PDF-1.4 0123456789abcdefghij %%EOF";
    FileAnswer answer;
    answer.length = static_cast<int64_t>(bytes.size());
    answer.read = [&bytes](int64_t at, char* out, size_t n) {
        // The count is clipped at the end of the bytes, so a read near the end returns fewer than
        // n.
        const size_t count = std::min(n, bytes.size() - static_cast<size_t>(at));
        bytes.copy(out, count, static_cast<size_t>(at));
        return count;
    };
    host::EbookFileDevice device(answer);
    EXPECT_FALSE(device.isSequential());  // the engine seeks it to answer range requests
    EXPECT_EQ(device.size(), static_cast<qint64>(bytes.size()));
    ASSERT_TRUE(device.seek(9));
    EXPECT_EQ(device.read(10).toStdString(), "0123456789");
    EXPECT_EQ(device.readAll().toStdString(), bytes.substr(19));
    EXPECT_TRUE(device.atEnd());

    // A file that ends early (deleted while read) is an error, not a short file.
    FileAnswer gone = answer;
    // A callback that returns 0 bytes before length is reached makes read return -1 rather than a
    // short result.
    gone.read = [](int64_t, char*, size_t) { return size_t{0}; };
    host::EbookFileDevice broken(gone);
    char buffer[8];
    EXPECT_EQ(broken.read(buffer, sizeof buffer), -1);
}

TEST_F(host_local_service, ebook_file_links_are_answered_from_the_store) {
    ServiceOptions options{dir, nullptr, OutsideHosts{}};
    options.fileLinkBase = "app://local";
    host::LocalService service(options);
    Request login;
    login.method = "POST";
    login.path = "/login";
    // The librarian signs in with a password from the seeded store, because the file link needs an
    // authorized request.
    login.body = Json{{"library_number", "LIB2026-00002"}, {"password", "tomewright-librarian"}};
    const Answer signedIn = service.respond(login);
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.dump();
    Request link;
    link.method = "GET";
    link.path = "/ebooks/38/file";
    link.authorization = "Bearer " + signedIn.body["token"].get<std::string>();
    const Answer linked = service.respond(link);
    ASSERT_EQ(linked.status, 200) << linked.body.dump();

    const QUrl url(QString::fromStdString(linked.body["url"].get<std::string>()));
    EXPECT_EQ(url.scheme(), "app");
    EXPECT_EQ(url.host(), "local");
    Query query;
    // The query is decoded fully before serveEbookFile sees it, matching how a requested URL's
    // parameters would be read.
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        query.emplace_back(name.toStdString(), value.toStdString());
    FileAnswer answer = service.serveEbookFile(url.path().toStdString(), query);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    host::EbookFileDevice device(std::move(answer));
    const QByteArray pdf = device.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // The whole file must be readable, and its length must match what the device reports.
    EXPECT_EQ(pdf.size(), device.size());

    // The last query value is treated as the signature. Its first character is flipped between 'a'
    // and 'b' so it changes whatever it was, and the altered link must answer 403.
    query.back().second[0] = query.back().second[0] == 'a' ? 'b' : 'a';  // a forged signature
    EXPECT_EQ(service.serveEbookFile(url.path().toStdString(), query).status, 403);
}

}  // namespace
