// The UI served from a folder (--ui DIR): only files below the folder, never the library's data,
// whatever the address looks like; ranges of files for readers that fetch in parts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "server/reply.h"
#include "server/ui_files_front.h"
#include "service/core/byte_range.h"
#include "tests/server/running_front.h"
#include "tests/server/server_process.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// ui/ with an index, a script, a sub-page, the data folder inside it and a link leading out;
// beside it a secret file and a second folder whose name starts like the UI folder's.
class UiFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        write(ui / "index.html", kIndex);
        write(ui / "app.js", "0123456789");
        write(ui / "help" / "index.html", "help page");
        write(ui / "about.html", "about page");
        write(ui / ".hidden", kSecret);
        write(data / "tomewright.sqlite", kSecret);
        write(dir.path() / "secret.txt", kSecret);
        write(dir.path() / "ui2" / "x.txt", kSecret);
        fs::create_directory_symlink(dir.path(), ui / "out");
        fs::create_symlink(dir.path() / "secret.txt", ui / "secret-link.txt");
    }

    RawConnection::Response get(int port, const std::string& target, const std::string& extra = "",
                                const std::string& method = "GET") {
        RawConnection c(port);
        c.send(method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
        return c.readResponse(std::chrono::milliseconds(5000), method == "HEAD");
    }

    static constexpr const char* kIndex = "<!doctype html>index";
    static constexpr const char* kSecret = "TOP-SECRET-BYTES";
    TempDir dir;
    fs::path ui = dir.path() / "ui";
    fs::path data = ui / "data";
};

TEST_F(UiFolderTest, AddressesThatLeaveTheFolderGetTheIndexOrNothing) {
    ServerOptions options;
    options.uiDir = ui;
    options.dataDir = data;
    RunningFront front([](const Request&) { return Answer{200, Json::object()}; }, options);
    struct Case {
        const char* target;
        int status;  // 200 means the index page (the single-page fallback), 404 a refusal
    };
    const Case cases[] = {
        {"//etc/passwd", 200},
        {"/%2fetc%2fpasswd", 200},
        {"/%252fetc%252fpasswd", 200},  // decoded once only
        {"/..%2fsecret.txt", 404},
        {"/%2e%2e/secret.txt", 404},
        {"/../secret.txt", 404},
        {"/a/../../secret.txt", 404},
        {"/.hidden", 404},
        {"/data/tomewright.sqlite", 200},
        {"/data%2ftomewright.sqlite", 200},
        {"/out/secret.txt", 200},
        {"/secret-link.txt", 200},
        {"/../ui2/x.txt", 404},
        {"/app.js%00.png", 404},
        {"/%zz", 400},
    };
    for (const auto& k : cases) {
        auto r = get(front.port(), k.target);
        EXPECT_EQ(r.status, k.status) << k.target;
        EXPECT_EQ(r.body.find(kSecret), std::string::npos) << k.target;
        EXPECT_EQ(r.body.find("root:"), std::string::npos) << k.target;
        if (k.status == 200) {
            EXPECT_EQ(r.body, kIndex) << k.target;
        }
    }
    // Plain names still work, with the built-in copy's fallbacks.
    const std::pair<const char*, const char*> served[] = {{"/", kIndex},
                                                          {"/app.js", "0123456789"},
                                                          {"/help", "help page"},
                                                          {"/about", "about page"},
                                                          {"/%61pp.js", "0123456789"},
                                                          {"/some/client/route", kIndex}};
    for (const auto& [target, body] : served) {
        auto r = get(front.port(), target);
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(r.body, body) << target;
    }
    auto index = get(front.port(), "/");
    EXPECT_EQ(index.header("Cache-Control"), "no-cache");
    EXPECT_EQ(index.header("Content-Type"), "text/html; charset=utf-8");
    auto script = get(front.port(), "/app.js");
    EXPECT_EQ(script.header("Cache-Control"), "");
    EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
}

TEST_F(UiFolderTest, TheDataFolderIsRefusedWhereverItLies) {
    // The whole data folder is the UI folder's child here; also when reached through a link.
    front::UiFolder folder(ui, data);
    EXPECT_FALSE(folder.allowed(fs::weakly_canonical(data / "tomewright.sqlite")));
    EXPECT_FALSE(folder.allowed(fs::weakly_canonical(dir.path() / "secret.txt")));
    EXPECT_FALSE(folder.allowed(fs::weakly_canonical(dir.path() / "ui2" / "x.txt")));
    EXPECT_TRUE(folder.allowed(fs::weakly_canonical(ui / "app.js")));
    std::string served;
    EXPECT_EQ(folder.resolve("/data/tomewright.sqlite", &served), fs::weakly_canonical(ui / "index.html"));
    EXPECT_EQ(served, "/index.html");
    // A UI folder reached through a link is the same folder.
    fs::create_directory_symlink(ui, dir.path() / "ui-link");
    front::UiFolder linked(dir.path() / "ui-link", data);
    EXPECT_EQ(linked.resolve("/app.js"), fs::weakly_canonical(ui / "app.js"));
    EXPECT_EQ(linked.resolve("/data/tomewright.sqlite"), fs::weakly_canonical(ui / "index.html"));
}

TEST_F(UiFolderTest, TheServerProgramNeverServesItsOwnStore) {
    // The live store, with the data folder given as the UI folder itself: every file of it is refused.
    const fs::path store = dir.path() / "store";
    ServerProcess server(store, "2026-11-05 10:00:00", {"--ui", store.string()});
    for (const char* target : {"/tomewright.sqlite", "/", "//etc/passwd", "/%2fetc%2fpasswd"}) {
        auto r = get(server.port, target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_EQ(r.body.find("SQLite format"), std::string::npos) << target;
        EXPECT_EQ(r.body.find("root:"), std::string::npos) << target;
    }
}

TEST_F(UiFolderTest, RangesOfFiles) {
    ServerOptions options;
    options.uiDir = ui;
    RunningFront front([](const Request&) { return Answer{200, Json::object()}; }, options);
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    };
    const Case cases[] = {
        {"bytes=2-5", 206, "2345", "bytes 2-5/10"}, {"bytes=7-", 206, "789", "bytes 7-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},   {"bytes=8-100", 206, "89", "bytes 8-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},       {"bytes=5-4", 200, "0123456789", ""},
        {"bytes=0-1,4-5", 200, "0123456789", ""},
    };
    for (const auto& k : cases) {
        auto r = get(front.port(), "/app.js", "Range: " + k.range + "\r\n");
        EXPECT_EQ(r.status, k.status) << k.range;
        if (k.status != 416) {
            EXPECT_EQ(r.body, k.body) << k.range;
        }
        EXPECT_EQ(r.header("Content-Range"), k.contentRange) << k.range;
    }
    auto whole = get(front.port(), "/app.js");
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole.body, "0123456789");
    // A validator we never gave cannot match, so If-Range gets the whole file.
    auto ifRange = get(front.port(), "/app.js", "Range: bytes=0-1\r\nIf-Range: \"x\"\r\n");
    EXPECT_EQ(ifRange.status, 200);
    EXPECT_EQ(ifRange.body, "0123456789");
    auto head = get(front.port(), "/app.js", "Range: bytes=0-3\r\n", "HEAD");
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.header("Content-Length"), "4");
}

TEST(RangeChoice, SingleRangesOnly) {
    using K = RangeChoice::Kind;
    struct Case {
        const char* header;
        uint64_t size;
        K kind;
        uint64_t first, length;
    };
    const Case cases[] = {
        {"bytes=0-4", 10, K::Part, 0, 5},         {"bytes=5-", 10, K::Part, 5, 5},
        {"bytes=-3", 10, K::Part, 7, 3},          {"bytes=-30", 10, K::Part, 0, 10},
        {"bytes=8-100", 10, K::Part, 8, 2},       {" bytes= 2 - 3 ", 10, K::Part, 2, 2},
        {"bytes=9-9", 10, K::Part, 9, 1},         {"bytes=10-", 10, K::Unsatisfiable, 0, 0},
        {"bytes=-0", 10, K::Unsatisfiable, 0, 0}, {"bytes=5-4", 10, K::Whole, 0, 0},
        {"bytes=0-1,3-4", 10, K::Whole, 0, 0},    {"items=0-1", 10, K::Whole, 0, 0},
        {"bytes=a-b", 10, K::Whole, 0, 0},        {"bytes=1", 10, K::Whole, 0, 0},
        {"bytes=0-", 0, K::Whole, 0, 0},          {"bytes=18446744073709551616-", 10, K::Whole, 0, 0},
    };
    for (const auto& k : cases) {
        auto c = chooseRange(k.header, k.size);
        EXPECT_EQ(c.kind, k.kind) << k.header;
        if (k.kind == K::Part) {
            EXPECT_EQ(c.first, k.first) << k.header;
            EXPECT_EQ(c.length, k.length) << k.header;
        }
    }
}

TEST(ByteSource, FilesOnlyAndReadsAtOffsets) {
    TempDir dir;
    write(dir.path() / "f.bin", "abcdef");
    auto file = front::openFile(dir.path() / "f.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 6u);
    char buf[8] = {};
    EXPECT_EQ(file->read(2, buf, 8), 4u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(file->read(6, buf, 1), 0u);
    EXPECT_FALSE(front::openFile(dir.path()));  // a folder
    EXPECT_FALSE(front::openFile(dir.path() / "missing"));
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(front::openFile(dir.path() / "fifo"));  // never blocks on a pipe
}

}  // namespace
}  // namespace tomewright::testing
