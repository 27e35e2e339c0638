// The multipart/form-data reader behind uploads: what browsers send, and framing that must be refused.
#include <gtest/gtest.h>

#include "server/multipart.h"

namespace tomewright::testing {
namespace {

const std::string kB = "----formXYZ";

// Builds one part as a browser frames it: delimiter line, disposition header, an optional
// Content-Type, a blank line, the content, then a CRLF. That last CRLF belongs to the next
// delimiter, so the content read back must stop before it.
std::string part(const std::string& disposition, const std::string& content, const std::string& type = "") {
    std::string s = "--" + kB + "\r\nContent-Disposition: " + disposition + "\r\n";
    if (!type.empty()) s += "Content-Type: " + type + "\r\n";
    return s + "\r\n" + content + "\r\n";
}
// Closing delimiter; together with the CRLF that ends the previous part it forms the final
// "\r\n--boundary--".
std::string closing() { return "--" + kB + "--\r\n"; }

TEST(Multipart, BoundaryFromContentType) {
    struct Case {
        std::string type;
        std::optional<std::string> boundary;
    };
    // The media type and parameter name match case-insensitively, and a quoted boundary may hold
    // spaces and semicolons. An empty, unclosed or 71-character boundary is refused while 70
    // characters pass, and only the form-data subtype is accepted.
    const Case cases[] = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"Multipart/Form-Data; BOUNDARY=abc", "abc"},
        {"multipart/form-data; boundary=\"a b;c\"", "a b;c"},
        {"multipart/form-data; charset=utf-8; boundary=x1", "x1"},
        {"multipart/form-data;boundary=x2 ", "x2"},
        {"multipart/form-data", std::nullopt},
        {"multipart/form-data; boundary=", std::nullopt},
        {"multipart/form-data; boundary=\"unclosed", std::nullopt},
        {"multipart/form-data; boundary=" + std::string(71, 'a'), std::nullopt},
        {"multipart/form-data; boundary=" + std::string(70, 'a'), std::string(70, 'a')},
        {"multipart/mixed; boundary=abc", std::nullopt},
        {"application/json", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(multipart::boundaryOf(k.type), k.boundary) << k.type;
}

TEST(Multipart, ReadsFieldsAndFilesInOrder) {
    // Content that looks like framing: CRLFs, dashes, the boundary without its leading CRLF, and a
    // delimiter cut short (a whole one cannot occur: the sender picks a boundary the content lacks).
    const std::string binary = std::string("\x00\xff--", 4) + kB + "\r\n--" + kB.substr(0, 6) + "\r\n\r\n--";
    // The preamble before the first delimiter and the epilogue after the closing one must be
    // skipped without error.
    const std::string body = "preamble to ignore\r\n" + part("form-data; name=\"note\"", "line one\r\nline two") +
                             part("form-data; name=\"photo\"; filename=\"me.jpg\"", binary, "image/jpeg") +
                             part("form-data; name=\"empty\"; filename=\"\"", "", "application/octet-stream") +
                             part("form-data; name=\"plain\"", "") + closing() + "epilogue";
    auto form = multipart::read(body, kB);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->fields.size(), 3u);
    EXPECT_EQ(form->fields[0], (std::pair<std::string, std::string>{"note", "line one\r\nline two"}));
    // A part with an empty filename comes back as a field with an empty value, not as a file, so
    // files holds only the photo.
    EXPECT_EQ(form->fields[1], (std::pair<std::string, std::string>{"empty", ""}));  // a file input left empty
    EXPECT_EQ(form->fields[2], (std::pair<std::string, std::string>{"plain", ""}));
    ASSERT_EQ(form->files.size(), 1u);
    EXPECT_EQ(form->files[0].field, "photo");
    EXPECT_EQ(form->files[0].fileName, "me.jpg");
    EXPECT_EQ(form->files[0].contentType, "image/jpeg");
    EXPECT_EQ(form->files[0].bytes, binary);
}

TEST(Multipart, HeaderDetailsBrowsersSend) {
    // The whitespace after the boundary is accepted. Header names and the disposition type match
    // in any case, and name may be unquoted. The filename keeps its backslashes exactly as sent.
    const std::string body = "--" + kB + " \t\r\n" +  // transport padding after the boundary
                             "content-disposition: FORM-DATA; filename=\"C:\\photos\\a.png\"; name=pic\r\n"
                             "X-Other: ignored\r\n\r\nPNG\r\n" +
                             closing();
    auto form = multipart::read(body, kB);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->files.size(), 1u);
    EXPECT_EQ(form->files[0].field, "pic");
    EXPECT_EQ(form->files[0].fileName, "C:\\photos\\a.png");
    // Without a Content-Type header in the part, contentType reads as empty.
    EXPECT_EQ(form->files[0].contentType, "");
    EXPECT_EQ(form->files[0].bytes, "PNG");
    // A body that is only the closing delimiter is a valid form with no fields and no files.
    auto none = multipart::read("--" + kB + "--\r\n", kB);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->fields.empty() && none->files.empty());
}

TEST(Multipart, RefusesBrokenFraming) {
    // Has no closing delimiter of its own, so later cases append one or cut it.
    const std::string good = part("form-data; name=\"a\"", "1");
    std::string manyParts;
    // 257 parts are over the reader's cap on parts, so the whole form is refused.
    for (int i = 0; i < 257; ++i) manyParts += part("form-data; name=\"f\"", "x");
    const std::pair<std::string, std::string> cases[] = {
        {"no closing boundary", good},
        {"cut inside a part", good.substr(0, good.size() - 4)},
        {"no boundary at all", "just text"},
        {"empty body", ""},
        {"another boundary", "--other\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--other--"},
        {"no blank line after headers", "--" + kB + "\r\nContent-Disposition: form-data; name=\"a\"\r\n--" + kB + "--"},
        {"no disposition", "--" + kB + "\r\nContent-Type: text/plain\r\n\r\n1\r\n" + closing()},
        {"no headers", "--" + kB + "\r\n\r\n1\r\n" + closing()},
        {"disposition without a name", part("form-data; filename=\"a.txt\"", "1") + closing()},
        {"not form-data", part("attachment; name=\"a\"", "1") + closing()},
        {"unclosed quote", part("form-data; name=\"a", "1") + closing()},
        {"header line without colon", "--" + kB + "\r\nContent-Disposition form-data\r\n\r\n1\r\n" + closing()},
        {"junk after the boundary", "--" + kB + "junk\r\n" + good.substr(kB.size() + 4) + closing()},
        {"part header too large", part("form-data; name=\"" + std::string(9000, 'n') + "\"", "1") + closing()},
        {"too many parts", manyParts + closing()},
    };
    for (const auto& [what, body] : cases) EXPECT_FALSE(multipart::read(body, kB)) << what;
    EXPECT_TRUE(multipart::read(good + closing(), kB));
    // The same body that reads with kB fails when the boundary passed in is empty.
    EXPECT_FALSE(multipart::read(good + closing(), ""));
}

}  // namespace
}  // namespace tomewright::testing
