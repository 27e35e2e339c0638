// Report files of the library server: each of the six reports as a spreadsheet and as a PDF,
// opened with the usual readers' tools (unzip and the XML inside; pdftotext and pdfinfo from
// poppler) and checked against the report the service answers; the refusals; the HTTP hook.
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/server/running_front.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "server/http_front.h"
#include "server/report_export.h"
#include "server/report_files/report_file.h"
#include "server/report_files/report_sheet.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

struct Output {
    int status;
    std::string text;
};

Output run(const std::string& command) {
    // The status starts at -1, which is what callers see when the shell cannot be started. No real
    // exit status is negative, so a check against 0 still fails in that case.
    Output out{-1, ""};
    // Appending 2>&1 merges the command's error output into the captured text. Failure messages
    // from unzip or pdftotext then show up in the assertion output.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.text.append(buf, n);
    // pclose waits for the command and returns its wait status. That status is 0 only when the
    // command exited with code 0, which is the only value callers compare against.
    out.status = pclose(pipe);
    return out;
}

// A spreadsheet cell as the sheet's XML holds it.
struct Cell {
    std::string type;     // the t attribute: "inlineStr", "s", "str" or empty for numbers
    std::string value;    // <v> or the inline text
    std::string formula;  // <f>, if any
    // The index from the s attribute into the stylesheet's cell formats; it stays 0 when the cell
    // has no s attribute.
    int style = 0;
};

// Replaces the five predefined XML entities one kind at a time, with &amp; last. That way
// "&amp;lt;" comes out as the literal "&lt;" rather than "<". After each replacement the search
// resumes past the inserted text.
std::string unescapeXml(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += std::strlen(to))
            s.replace(pos, std::strlen(from), to);
    return s;
}

// Scans the sheet XML with regexes and keys each cell by its reference, such as "B11". A
// self-closing cell gets empty fields. A reference that appears twice keeps its last cell. Callers
// read through operator[], so a reference that was never written yields a default Cell with an
// empty value.
std::map<std::string, Cell> cellsOf(const std::string& sheetXml) {
    std::map<std::string, Cell> cells;
    // Group 1 is the reference and group 2 the remaining attributes. Group 4 is the body, which is
    // empty for a self-closing cell. [\s\S] is used instead of a dot so that a body can span line
    // breaks.
    static const std::regex cellPattern(R"re(<c r="([A-Z]+[0-9]+)"([^>]*?)(/>|>([\s\S]*?)</c>))re");
    static const std::regex typePattern(R"re(t="([a-zA-Z]+)")re");
    static const std::regex stylePattern(R"re(s="([0-9]+)")re");
    static const std::regex valuePattern(R"re(<v>([\s\S]*?)</v>)re");
    static const std::regex textPattern(R"re(<t[^>]*>([\s\S]*?)</t>)re");
    static const std::regex formulaPattern(R"re(<f>([\s\S]*?)</f>)re");
    for (auto it = std::sregex_iterator(sheetXml.begin(), sheetXml.end(), cellPattern); it != std::sregex_iterator();
         ++it) {
        Cell cell;
        const std::string attributes = (*it)[2], inner = (*it)[4];
        std::smatch m;
        // A cell without a t attribute keeps an empty type, which is how the sheet marks a plain
        // number.
        if (std::regex_search(attributes, m, typePattern)) cell.type = m[1];
        if (std::regex_search(attributes, m, stylePattern)) cell.style = std::stoi(m[1]);
        if (std::regex_search(inner, m, formulaPattern)) cell.formula = unescapeXml(m[1]);
        // Inline strings keep their text inside a t element. Every other kind of cell (number,
        // formula result, shared-string index) is read from the v element.
        if (cell.type == "inlineStr" && std::regex_search(inner, m, textPattern))
            cell.value = unescapeXml(m[1]);
        else if (std::regex_search(inner, m, valuePattern))
            cell.value = unescapeXml(m[1]);
        cells[(*it)[1]] = cell;
    }
    return cells;
}

// Gives one letter per column index: 0 is "A" and 2 is "C". It is valid only for the first 26
// columns, which covers every report here.
std::string columnLetter(size_t c) { return std::string(1, static_cast<char>('A' + c)); }

// Days since Excel's day 0 (1899-12-30) of a YYYY-MM-DD date: how a date cell stores it.
std::string serialOf(const std::string& date) { return std::to_string(*daysBetweenDates("1899-12-30", date)); }

std::string numberText(const Json& v) {
    const double d = v.get<double>();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

class ReportFilesTest : public ServiceTest {
protected:
    // Signs the librarian in, then aborts the test at once if unzip or pdftotext is not on the
    // PATH. Otherwise every file check would fail with an unhelpful shell message.
    void SetUp() override {
        librarian = signIn(kLibrarian);
        ASSERT_EQ(run("command -v unzip").status, 0) << "unzip is needed to open the spreadsheets (scripts/bootstrap)";
        ASSERT_EQ(run("command -v pdftotext").status, 0) << "pdftotext (poppler-utils) is needed (scripts/bootstrap)";
    }

    // Builds the GET request the export handler expects. An empty token leaves out the
    // Authorization header, which is how the unauthenticated refusals are produced.
    Request exportRequest(const std::string& key, const Query& query, const std::string& token) {
        Request r;
        r.method = "GET";
        r.path = "/reports/" + key + "/export";
        r.query = query;
        if (!token.empty()) r.authorization = "Bearer " + token;
        return r;
    }
    ReportFile make(const std::string& key, const Query& query) {
        // Every file made this way is requested with the librarian's token.
        return makeReportFile(*service, exportRequest(key, query, librarian));
    }
    // The refusal a request gets, as status and body.
    Answer refusal(const std::string& key, const Query& query, const std::string& token) {
        // Runs the export and turns a thrown ApiError into its status and body. If nothing is
        // thrown, it answers 200 with a null body, so an expected refusal then fails on the
        // status.
        try {
            makeReportFile(*service, exportRequest(key, query, token));
        } catch (const ApiError& e) {
            return {e.status(), e.body(), {}};
        }
        return {200, nullptr, {}};
    }
    Json report(const std::string& key, const Query& query) {
        // The JSON report route takes the same query without the format parameter. Stripping it
        // makes the answer comparable with the file built from the full query.
        Query q;
        for (const auto& [k, v] : query)
            if (k != "format") q.emplace_back(k, v);
        return call("GET", "/reports/" + key, Json::object(), librarian, q).body;
    }
    std::string saved(const ReportFile& file) {
        // Files go into the fixture's directory under their own file name. A later file with the
        // same name replaces the earlier one.
        const std::string path = (dir.path() / file.fileName).string();
        // The temporary stream is closed at the end of this statement. That flushes the bytes
        // before any shell command opens the file.
        std::ofstream(path, std::ios::binary) << file.bytes;
        return path;
    }
    // The spreadsheet's cells, after checking that the archive is whole.
    std::map<std::string, Cell> sheetCells(const ReportFile& file, std::string* sheetXml = nullptr,
                                           std::string* styles = nullptr) {
        const std::string path = saved(file);
        // unzip -tq checks every member of the archive. EXPECT rather than ASSERT lets the cell
        // checks still run and report what was read.
        Output test = run("unzip -tq '" + path + "'");
        EXPECT_EQ(test.status, 0) << test.text;
        // unzip -p writes the member to standard output, so the worksheet XML arrives as the
        // captured text.
        Output sheet = run("unzip -p '" + path + "' xl/worksheets/sheet1.xml");
        EXPECT_EQ(sheet.status, 0) << sheet.text;
        if (sheetXml) *sheetXml = sheet.text;
        if (styles) *styles = run("unzip -p '" + path + "' xl/styles.xml").text;
        return cellsOf(sheet.text);
    }
    std::string pdfText(const ReportFile& file, const std::string& options = "-layout") {
        // The trailing "-" makes pdftotext write to standard output. The default -layout keeps
        // each table row on one line, which the regexes below rely on.
        Output out = run("pdftotext " + options + " '" + saved(file) + "' -");
        EXPECT_EQ(out.status, 0) << out.text;
        return out.text;
    }
    // pdfinfo's exit status is not checked. Callers search its text for the lines they need.
    std::string pdfInfo(const ReportFile& file) { return run("pdfinfo '" + saved(file) + "'").text; }

    // The demo library has no paid fines and no reservations; one of each gives every report rows.
    void addDemoActivity() {
        // Paying fine 2 gives the fines report a paid row, and patron 3's reservation of book 1
        // fills the reservations report. The codes 200 and 201 are the only answers accepted.
        ASSERT_EQ(call("POST", "/fines/2/pay", Json::object(), librarian).status, 200);
        ASSERT_EQ(call("POST", "/books/1/reserve", Json::object(), signIn(number(3))).status, 201);
    }

    std::string librarian;
};

// The six exportable report keys, which each format test loops over.
const char* const kKeys[] = {"circulation", "overdue", "fines", "reservations", "inventory", "patrons"};

TEST_F(ReportFilesTest, EachReportAsASpreadsheetHoldsTheReportsTypedCells) {
    addDemoActivity();
    // Both the file and the JSON report use this period. The format parameter is stripped before
    // the JSON call.
    const Query period = {{"from", "2026-10-01"}, {"to", "2026-11-05"}, {"format", "xlsx"}};
    for (const std::string key : kKeys) {
        SCOPED_TRACE(key);
        ReportFile file = make(key, period);
        const Json r = report(key, period);
        EXPECT_EQ(file.contentType, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        // Every zip archive, xlsx included, begins with the four-byte local file header signature
        // "PK\3\4".
        EXPECT_EQ(file.bytes.substr(0, 4), std::string("PK\x03\x04", 4));
        const bool asOfToday = r["as_of_today"];
        // A report that is as of today names the file after the end date only. A period report
        // names it "from-to-to".
        EXPECT_EQ(file.fileName,
                  "tomewright-" + key + "-" + (asOfToday ? "2026-11-05" : "2026-10-01-to-2026-11-05") + ".xlsx");
        EXPECT_EQ(file.contentDisposition(), "attachment; filename=\"" + file.fileName + "\"");

        std::string xml, styles;
        auto cells = sheetCells(file, &xml, &styles);
        // The exact pane element that freezes row 1, so the header stays in view while scrolling.
        EXPECT_NE(xml.find(R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"),
                  std::string::npos)
            << "the header row is frozen";
        const Json& columns = r["columns"];
        // Row 1 holds the column labels in the report's column order, starting at A.
        for (size_t c = 0; c < columns.size(); ++c) EXPECT_EQ(cells[columnLetter(c) + "1"].value, columns[c]["label"]);
        const Json& rows = r["rows"];
        ASSERT_FALSE(rows.empty()) << "the demo library has rows for every report in this period";
        // Data rows start at sheet row 2, so report row i lands in row i + 2. The first row is row
        // 2 and the tenth is row 11.
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t c = 0; c < columns.size(); ++c) {
                const Json& v = rows[i][columns[c]["key"].get<std::string>()];
                const Cell& cell = cells[columnLetter(c) + std::to_string(i + 2)];
                const std::string type = columns[c]["type"];
                // A null value leaves the cell out or empty. Reading it through operator[] then
                // gives an empty value.
                if (v.is_null())
                    EXPECT_EQ(cell.value, "") << "row " << i;
                else if (type == "date") {
                    EXPECT_EQ(cell.type, "");  // a number: the date's serial
                    EXPECT_EQ(cell.value, serialOf(v.get<std::string>()));
                } else if (type == "number" || type == "money") {
                    EXPECT_EQ(cell.type, "");
                    EXPECT_EQ(cell.value, numberText(v));
                } else {
                    EXPECT_EQ(cell.value, v.get<std::string>());
                }
            }
        // The totals row under the last row: texts as text, sums as formulas with their results.
        const std::string totalsRow = std::to_string(rows.size() + 2);
        ASSERT_TRUE(r["totals"].is_object());
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string k = columns[c]["key"];
            const Cell& cell = cells[columnLetter(c) + totalsRow];
            // Columns that the report leaves out of its totals have nothing to check in the totals
            // row.
            if (!r["totals"].contains(k)) continue;
            const Json& total = r["totals"][k];
            // A string total, such as a count label, is stored as text. A numeric total is a SUM
            // formula whose cached value must equal the report's figure.
            if (total.is_string())
                EXPECT_EQ(cell.value, total.get<std::string>());
            else {
                EXPECT_EQ(cell.formula,
                          "SUM(" + columnLetter(c) + "2:" + columnLetter(c) + std::to_string(rows.size() + 1) + ")");
                EXPECT_EQ(cell.value, numberText(total));
            }
        }
        // Column A one row below the totals must be absent, so the sheet ends at its totals row.
        EXPECT_EQ(cells.count(columnLetter(0) + std::to_string(rows.size() + 3)), 0u) << "nothing after the totals";
        EXPECT_NE(styles.find("<b/>"), std::string::npos) << "bold header and totals";
        bool dates = false;
        for (const Json& c : columns) dates = dates || c["type"] == "date";
        // The date number format appears in the styles exactly when some column is a date. It must
        // be absent from sheets without dates.
        EXPECT_EQ(styles.find("mmm d, yyyy") != std::string::npos, dates) << "a date format where there are dates";
        EXPECT_NE(xml.find("<cols>"), std::string::npos) << "column widths are set";
    }
}

TEST_F(ReportFilesTest, SpreadsheetMoneyUsesTheLibrarysCurrency) {
    // The patrons report without a period, as a spreadsheet, to inspect its money format and
    // totals row.
    ReportFile file = make("patrons", {{"format", "xlsx"}});
    std::string xml, styles;
    auto cells = sheetCells(file, &xml, &styles);
    // The money number format quotes the library's currency symbol and keeps two decimals with
    // thousands grouping. Its quotes appear as &quot; inside the styles XML.
    EXPECT_NE(styles.find("formatCode=\"&quot;\u20b1&quot;#,##0.00\""), std::string::npos) << styles;
    // Nine patrons: the totals row is row 11; 11 loans and 125 of fines.
    EXPECT_EQ(cells["B11"].value, "9 patrons");
    // The nine patrons' loans and fines totals sit in columns G and H of the totals row. The fines
    // total is the cached result of its SUM formula.
    EXPECT_EQ(cells["G11"].value, "11");
    EXPECT_EQ(cells["H11"].value, "125");
    EXPECT_EQ(cells["H11"].formula, "SUM(H2:H10)");
}

TEST_F(ReportFilesTest, EachReportAsAPdfShowsHeadingRowsTotalsAndPageNumbers) {
    addDemoActivity();
    const Query period = {{"from", "2026-10-01"}, {"to", "2026-11-05"}, {"format", "pdf"}};
    for (const std::string key : kKeys) {
        SCOPED_TRACE(key);
        ReportFile file = make(key, period);
        const Json r = report(key, period);
        EXPECT_EQ(file.contentType, "application/pdf");
        // Every PDF file starts with "%PDF-".
        EXPECT_EQ(file.bytes.substr(0, 5), "%PDF-");
        const bool asOfToday = r["as_of_today"];
        EXPECT_EQ(file.fileName,
                  "tomewright-" + key + "-" + (asOfToday ? "2026-11-05" : "2026-10-01-to-2026-11-05") + ".pdf");

        const std::string text = pdfText(file);
        EXPECT_NE(text.find("Vellamar Municipal Library"), std::string::npos);
        EXPECT_NE(text.find(r["title"].get<std::string>()), std::string::npos);
        // The heading shows "As of" the end date for an as-of-today report. Otherwise it shows the
        // period as two dates joined by an en dash.
        EXPECT_NE(text.find(asOfToday ? "As of Nov 5, 2026" : "Oct 1, 2026 \u2013 Nov 5, 2026"), std::string::npos);
        for (const Json& c : r["columns"]) EXPECT_NE(text.find(c["label"].get<std::string>()), std::string::npos) << c;
        EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
        const std::string info = pdfInfo(file);
        // pdfinfo pads its labels to a fixed width, so the spaces in these searches are part of
        // the match.
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
        EXPECT_NE(info.find("Title:           " + r["title"].get<std::string>()), std::string::npos) << info;
    }
}

TEST_F(ReportFilesTest, PdfTotalsReadAsOnTheScreen) {
    // The demo's overdue loans are 5, 2 and 1 days late at 5 a day.
    std::string text = pdfText(make("overdue", {{"format", "pdf"}}));
    // The overdue totals row counts 3 books and sums 5 + 2 + 1 = 8 late days at 5 a day, giving
    // 40.00. The largest single fine is 5 × 5 = 25.00.
    EXPECT_NE(text.find("3 books"), std::string::npos) << text;
    EXPECT_NE(text.find("\u20b140.00"), std::string::npos) << text;
    EXPECT_NE(text.find("\u20b125.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Oct 31, 2026"), std::string::npos) << "dates as the screens show them";

    text = pdfText(make("patrons", {{"format", "pdf"}}));
    std::smatch m;
    // The regex lets any run of layout spaces separate the label, the loan count and the fines
    // total in the patrons totals row.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("9 patrons\\s+11\\s+\u20b1125\\.00"))) << text;

    text = pdfText(make("inventory", {{"format", "pdf"}}));
    // The inventory totals row lists 27 titles followed by five figures: copies, available, on
    // loan, on hold, withdrawn.
    EXPECT_TRUE(std::regex_search(text, m, std::regex("27 titles\\s+60\\s+49\\s+11\\s+0\\s+0"))) << text;

    // Numbers stand at the right edge of their column, texts at its left: the words' boxes line up
    // with the header's.
    const std::string boxes = pdfText(make("inventory", {{"format", "pdf"}}), "-bbox");
    // One word from pdftotext's -bbox output, with its left, top and right edges in points. The
    // bottom edge is matched but not kept.
    struct Word {
        double xMin, yMin, xMax;
        std::string text;
    };
    std::vector<Word> words;
    static const std::regex wordPattern(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), wordPattern); it != std::sregex_iterator(); ++it)
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
    // Returns the first word whose text matches exactly. On a miss it records a failure and
    // returns a zeroed Word, so the position checks that follow fail instead of reading garbage.
    auto find = [&](const std::string& text) {
        for (const Word& w : words)
            if (w.text == text) return w;
        ADD_FAILURE() << "no word " << text;
        return Word{};
    };
    const Word titles = find("titles");  // "27 titles" in the totals row
    std::vector<Word> totalsRow;
    // Words whose tops lie within half a point of the "titles" word are treated as the same line,
    // the totals row.
    for (const Word& w : words)
        if (std::abs(w.yMin - titles.yMin) < 0.5) totalsRow.push_back(w);
    // The check expects seven words: "27", "titles" and the five figures.
    ASSERT_EQ(totalsRow.size(), 7u);  // "27", "titles" and five figures
    // Sorting by left edge puts "27" first, "titles" second and the copies figure third, so each
    // figure can be matched to its header.
    std::sort(totalsRow.begin(), totalsRow.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    // The withdrawn figure is rightmost, and its right edge must be within 0.6 points of its
    // header's right edge.
    EXPECT_NEAR(totalsRow.back().xMax, find("Withdrawn").xMax, 0.6) << "the last figure ends where its header ends";
    EXPECT_NEAR(totalsRow[2].xMax, find("Copies").xMax, 0.6);
    // The title cell's left edge lines up with the "Title" header's left edge.
    EXPECT_NEAR(totalsRow[0].xMin, find("Title").xMin, 0.6) << "texts start where their header starts";
}

TEST_F(ReportFilesTest, EmptyReportsSayThereIsNothingToReport) {
    // The first days of November hold no paid fines and no reservations in the demo library,
    // because addDemoActivity is not called. Both reports are empty.
    const Query period = {{"from", "2026-11-01"}, {"to", "2026-11-05"}};
    for (const std::string key : {"fines", "reservations"}) {
        Query pdf = period, xlsx = period;
        pdf.emplace_back("format", "pdf");
        xlsx.emplace_back("format", "xlsx");
        EXPECT_NE(pdfText(make(key, pdf)).find("Nothing to report for these dates."), std::string::npos) << key;
        auto cells = sheetCells(make(key, xlsx));
        // In the sheet, the empty-report message takes the place of the first data row. Nothing
        // follows it.
        EXPECT_EQ(cells["A2"].value, "Nothing to report for these dates.") << key;
        EXPECT_EQ(cells.count("A3"), 0u) << key << ": no totals row without rows";
    }
}

TEST_F(ReportFilesTest, LongReportsRepeatTheHeaderOnEveryPage) {
    // Inserting 130 books on top of the demo's 27 titles makes 157, enough to spread the inventory
    // PDF over several pages.
    const std::string t = "2026-01-01 09:00:00";
    for (int i = 0; i < 130; ++i)
        service->db().run("INSERT INTO books (title, call_number, created_at, updated_at) VALUES (?, ?, ?, ?)",
                          {"Generated title number " + std::to_string(1000 + i), "QA76." + std::to_string(i), t, t});
    ReportFile file = make("inventory", {{"format", "pdf"}});
    const std::string info = pdfInfo(file);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) << info;
    const int pages = std::stoi(m[1]);
    // The check requires at least three pages, so that header repetition on more than one later
    // page is covered.
    EXPECT_GE(pages, 3);
    for (int page = 1; page <= pages; ++page) {
        // -f and -l limit pdftotext to a single page. Each page is then checked for the column
        // header and its own "Page n of N" footer.
        const std::string text = pdfText(file, "-layout -f " + std::to_string(page) + " -l " + std::to_string(page));
        EXPECT_NE(text.find("Call number"), std::string::npos) << "page " << page;
        EXPECT_NE(text.find("Page " + std::to_string(page) + " of " + std::to_string(pages)), std::string::npos);
        if (page > 1) {
            // Pages after the first carry a running head with the library name and the report
            // title.
            EXPECT_NE(text.find("Vellamar Municipal Library \u00b7 Inventory"), std::string::npos) << "running head";
        }
    }
    // The totals row, with its 157 titles, is printed on the last page.
    EXPECT_NE(pdfText(file, "-layout -f " + std::to_string(pages) + " -l " + std::to_string(pages)).find("157 titles"),
              std::string::npos);
    // Landscape when the columns need the width: the circulation's nine do, an empty fines report's
    // headers do not.
    EXPECT_NE(pdfInfo(make("circulation", {{"format", "pdf"}})).find("841.89 x 595.28"), std::string::npos);
    EXPECT_NE(pdfInfo(make("fines", {{"format", "pdf"}})).find("595.28 x 841.89"), std::string::npos);
}

TEST_F(ReportFilesTest, RefusalsComeFromTheServiceThenTheFormat) {
    // A signed-in patron is used to get the librarian-only refusal.
    const std::string patron = signIn(number(3));
    struct Case {
        std::string key;
        Query query;
        std::string token;
        int status;
        std::string message;
        std::string field;
    };
    const std::string fmt = "Choose a file format: pdf or xlsx.";
    // The cases show the order of checks. Authentication comes first (an unknown report without a
    // token gets 401), then role, then whether the report exists. Date validation follows, and the
    // format is checked last. "analytics" is refused as not exportable. The format must be exactly
    // lower-case pdf or xlsx, so a missing, upper-case or unknown format gets the same message on
    // the format field.
    const Case cases[] = {
        {"overdue", {{"format", "pdf"}}, "", 401, "Unauthenticated.", ""},
        {"overdue", {{"format", "pdf"}}, patron, 403, "Only librarians can do this.", ""},
        {"nosuch", {{"format", "pdf"}}, librarian, 404, "There is no such report.", ""},
        {"analytics", {{"format", "pdf"}}, librarian, 404, "There is no such report.", ""},
        {"nosuch", {{"format", "pdf"}}, "", 401, "Unauthenticated.", ""},
        {"circulation",
         {{"format", "pdf"}, {"from", "2026-1-5"}},
         librarian,
         422,
         "Pick a start date from the calendar.",
         "from"},
        {"circulation",
         {{"format", "pdf"}, {"from", "2026-10-05"}, {"to", "2026-10-04"}},
         librarian,
         422,
         "The end date can't be before the start date.",
         "to"},
        {"circulation", {}, librarian, 422, fmt, "format"},
        {"circulation", {{"format", "PDF"}}, librarian, 422, fmt, "format"},
        {"circulation", {{"format", "csv"}}, librarian, 422, fmt, "format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + Json(c.query).dump());
        expectRefusal(refusal(c.key, c.query, c.token), c.status, c.message, c.field);
    }
    // A request whose path is not an export path, handed directly to makeReportFile, is refused
    // with an ApiError.
    Request notExport = exportRequest("overdue", {{"format", "pdf"}}, librarian);
    notExport.path = "/reports/overdue";
    EXPECT_THROW(makeReportFile(*service, notExport), ApiError);
}

TEST_F(ReportFilesTest, OnlyTheExportPathIsTakenForAFile) {
    struct Case {
        std::string path;
        bool exportPath;
    };
    // An export path has exactly one non-empty report segment between /reports/ and /export, plus
    // at most one trailing slash. Percent-encoded text in the segment is accepted. A longer or
    // shorter path, a doubled slash, a misspelt suffix and a prefix such as /api are all refused.
    for (const Case& c :
         {Case{"/reports/overdue/export", true}, Case{"/reports/overdue/export/", true},
          Case{"/reports/a%20b/export", true}, Case{"/reports/export", false}, Case{"/reports//export", false},
          Case{"/reports/overdue", false}, Case{"/reports/a/b/export", false}, Case{"/reports/overdue/export//", false},
          Case{"/reports/overdue/exports", false}, Case{"/api/reports/overdue/export", false}})
        EXPECT_EQ(isReportExportPath(c.path), c.exportPath) << c.path;
}

TEST_F(ReportFilesTest, DisplayRulesOfTheFiles) {
    using namespace report_files;
    // The minus sign goes before the currency symbol. Amounts are rounded to two decimals and
    // grouped in thousands, so 1234567.891 shows as 1,234,567.89.
    EXPECT_EQ(moneyText(1234.5, "\u20b1"), "\u20b11,234.50");
    EXPECT_EQ(moneyText(0, "\u20b1"), "\u20b10.00");
    EXPECT_EQ(moneyText(-5.25, "US$"), "-US$5.25");
    EXPECT_EQ(moneyText(1234567.891, "\u20b1"), "\u20b11,234,567.89");
    EXPECT_EQ(groupedDigits(1000000), "1,000,000");
    EXPECT_EQ(groupedDigits(999), "999");
    EXPECT_EQ(dateText("2026-11-05"), "Nov 5, 2026");
    ReportSheet sheet;
    sheet.currencySymbol = "\u20b1";
    // Each column is given as key, label and cell type. display picks its rule by the column's
    // index in this list.
    sheet.columns = {{"a", "A", CellType::Text},
                     {"d", "D", CellType::Date},
                     {"n", "N", CellType::Number},
                     {"m", "M", CellType::Money}};
    // A null or empty value shows as a dash in every column, checked here on the text column.
    EXPECT_EQ(sheet.display(0, nullptr), "\u2014");
    EXPECT_EQ(sheet.display(0, ""), "\u2014");
    // A date column shows its value with dateText, a number column with groupedDigits, and a money
    // column with moneyText and the sheet's currency symbol.
    EXPECT_EQ(sheet.display(1, "2026-01-09"), "Jan 9, 2026");
    EXPECT_EQ(sheet.display(2, 12345), "12,345");
    EXPECT_EQ(sheet.display(3, 5), "\u20b15.00");
}

TEST_F(ReportFilesTest, TheServerAnswersTheFileWithItsNameOverHttp) {
    ServerOptions options;
    // Export requests are answered by the files hook with reportExportReply. Every other request
    // is answered by the service's JSON respond.
    options.files = [this](const Request& request) { return reportExportReply(*service, request); };
    RunningFront front([this](const Request& request) { return service->respond(request); }, options);
    // The client talks to the locally started front on the port it reports.
    httplib::Client client("127.0.0.1", front.port());
    const httplib::Headers auth = {{"Authorization", "Bearer " + librarian}};

    auto pdf = client.Get("/api/reports/overdue/export?format=pdf", auth);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(pdf->get_header_value("Content-Disposition"),
              "attachment; filename=\"tomewright-overdue-2026-11-05.pdf\"");
    EXPECT_EQ(pdf->body.substr(0, 5), "%PDF-");

    // A period export over HTTP is named with both dates, like the files built directly.
    auto xlsx = client.Get("/api/reports/circulation/export?from=2026-10-01&to=2026-10-31&format=xlsx", auth);
    ASSERT_TRUE(xlsx);
    EXPECT_EQ(xlsx->status, 200);
    EXPECT_EQ(xlsx->get_header_value("Content-Disposition"),
              "attachment; filename=\"tomewright-circulation-2026-10-01-to-2026-10-31.xlsx\"");

    auto refused = client.Get("/api/reports/nosuch/export?format=pdf", auth);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404);
    // A refusal over HTTP is the JSON message alone, with the service's status.
    EXPECT_EQ(Json::parse(refused->body), (Json{{"message", "There is no such report."}}));
    auto anonymous = client.Get("/api/reports/overdue/export?format=pdf");
    EXPECT_EQ(anonymous->status, 401);
    // Every other report route still answers JSON from the service.
    auto json = client.Get("/api/reports/overdue", auth);
    // A report path without /export is still answered with the service's JSON report.
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(Json::parse(json->body)["key"], "overdue");
}

}  // namespace
}  // namespace tomewright::testing
