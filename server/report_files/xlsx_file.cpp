// The spreadsheet: one sheet whose first row is the bold, frozen header, one row per report row
// with typed cells (numbers as numbers, dates as dates, money in the library's currency), and the
// bold totals row, whose sums are formulas carrying the service's figures as their results.
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "server/report_files/report_sheet.h"
#include "service/core/values.h"

namespace tomewright::report_files {
namespace {

// A file in the temporary folder that is removed when the maker is done with it; libxlsxwriter
// writes to a path, not to memory.
class ScratchFile {
public:
    // mkstemp replaces the XXXXXX and creates the file; the descriptor is closed at once because
    // libxlsxwriter opens the path itself, and the file stays until the destructor removes it.
    ScratchFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tomewright-report-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("cannot make a temporary file for the spreadsheet");
        close(fd);
        path_ = pattern;
    }
    ~ScratchFile() {
        std::error_code ec;
        // The error_code overload is used so that a failed removal never throws from the
        // destructor.
        std::filesystem::remove(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Column letters count in bijective base 26: 0 → "A", 25 → "Z", 26 → "AA", 27 → "AB".
std::string columnName(size_t column) {
    std::string name;
    for (size_t n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// Header and footer texts treat "&" as a code; a literal one is doubled.
std::string headerText(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '&' ? std::string("&&") : std::string(1, c);
    // The result is cut to 80 bytes after the doubling.
    return out.substr(0, 80);
}

// Sheet names may not hold []:*?/\ and have at most 31 characters.
std::string sheetName(const std::string& title) {
    std::string name;
    for (char c : title)
        if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos) name += c;
    if (name.empty()) name = "Report";
    while (characterCount(name) > 31) name.pop_back();
    // A trailing UTF-8 continuation byte (10xxxxxx) would belong to a cut character, so those
    // bytes are dropped too.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
        name.pop_back();  // no cut character
    return name;
}

std::string numberFormat(CellType type, const std::string& currency) {
    switch (type) {
        case CellType::Date: return "mmm d, yyyy";
        case CellType::Number: return "#,##0";
        case CellType::Money: {
            std::string quoted;
            // Double quotes in the symbol are escaped so the symbol stays a single quoted literal;
            // symbol "₱" gives "₱"#,##0.00.
            for (char c : currency) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
            return "\"" + quoted + "\"#,##0.00";
        }
        case CellType::Text: break;
    }
    return "";
}

// __builtin_LINE as a default argument records the caller's line, so the message points at the
// call that failed.
void check(lxw_error error, int line = __builtin_LINE()) {
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(std::string("spreadsheet: ") + lxw_strerror(error) + " (line " + std::to_string(line) +
                                 ")");
}

// Holds the workbook so that any exception thrown before the final close still closes it through
// the destructor.
struct Workbook {
    lxw_workbook* book;
    ~Workbook() {
        if (book) workbook_close(book);  // only on failure: success closes it below
    }
};

}  // namespace

std::string xlsxFile(const ReportSheet& sheet) {
    ScratchFile file;
    // Constant-memory mode writes each row out as the next begins, so a long report does not
    // hold the whole sheet in memory a second time.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    Workbook wb{workbook_new_opt(file.path().c_str(), &options)};
    if (!wb.book) throw std::runtime_error("spreadsheet: cannot create the workbook");

    const std::string title = sheet.title + " \u2014 " + sheet.periodLine;
    std::string comments = "Made by Tomewright on " + sheet.madeAt;
    lxw_doc_properties properties = {};
    // The C struct's fields are non-const char*, hence the casts; every string pointed to lives
    // until the function returns.
    properties.title = const_cast<char*>(title.c_str());
    properties.subject = const_cast<char*>(sheet.periodLine.c_str());
    properties.company = const_cast<char*>(sheet.libraryName.c_str());
    properties.comments = comments.data();
    check(workbook_set_properties(wb.book, &properties));

    lxw_worksheet* ws = workbook_add_worksheet(wb.book, sheetName(sheet.title).c_str());
    if (!ws) throw std::runtime_error("spreadsheet: cannot add the sheet");

    const size_t columns = sheet.columns.size();
    lxw_format* header = workbook_add_format(wb.book);
    format_set_bold(header);
    format_set_bottom(header, LXW_BORDER_THIN);
    format_set_bg_color(header, 0xE9EEF3);
    lxw_format* headerRight = workbook_add_format(wb.book);
    format_set_bold(headerRight);
    format_set_bottom(headerRight, LXW_BORDER_THIN);
    format_set_bg_color(headerRight, 0xE9EEF3);
    format_set_align(headerRight, LXW_ALIGN_RIGHT);
    // cell[c] stays null for Text columns, which means the default format; total[c] always exists
    // so the whole totals row is bold with a medium top border.
    std::vector<lxw_format*> cell(columns, nullptr), total(columns, nullptr);
    for (size_t c = 0; c < columns; ++c) {
        const std::string fmt = numberFormat(sheet.columns[c].type, sheet.currencySymbol);
        if (!fmt.empty()) {
            cell[c] = workbook_add_format(wb.book);
            format_set_num_format(cell[c], fmt.c_str());
        }
        total[c] = workbook_add_format(wb.book);
        format_set_bold(total[c]);
        format_set_top(total[c], LXW_BORDER_MEDIUM);
        if (!fmt.empty()) format_set_num_format(total[c], fmt.c_str());
        if (sheet.right(c)) format_set_align(total[c], LXW_ALIGN_RIGHT);
    }

    // Widths fit the longest shown text of each column (header, cells and total), within reason.
    std::vector<size_t> widest(columns, 0);
    for (size_t c = 0; c < columns; ++c)
        widest[c] = std::max(characterCount(sheet.columns[c].label), characterCount(sheet.totalText(c)));
    for (const Json& row : sheet.rows)
        for (size_t c = 0; c < columns; ++c) {
            const Json& v = field(row, sheet.columns[c].key.c_str());
            // Null cells count as zero width: display would show an em dash, but the writer leaves
            // those cells empty.
            widest[c] = std::max(widest[c], v.is_null() ? size_t{0} : characterCount(sheet.display(c, v)));
        }
    // The width is the longest text plus 2, clamped to 8–60, so a 3-character column gets 8 and a
    // 70-character one gets 60.
    for (size_t c = 0; c < columns; ++c)
        check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                   std::clamp<double>(static_cast<double>(widest[c]) + 2, 8, 60), nullptr));

    worksheet_set_paper(ws, 9);  // A4
    // More than six columns switch to landscape; fit_to_pages(1, 0) fits the width to one page and
    // lets the height run to as many pages as needed.
    if (columns > 6) worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    // The header row, row 0, repeats at the top of every printed page.
    check(worksheet_repeat_rows(ws, 0, 0));
    // &L, &C and &R place the library name, title and period at left, centre and right, each with
    // its "&" doubled by headerText.
    check(worksheet_set_header(ws, ("&L" + headerText(sheet.libraryName) + "&C" + headerText(sheet.title) + "&R" +
                                    headerText(sheet.periodLine))
                                       .c_str()));
    check(worksheet_set_footer(ws, "&RPage &P of &N"));
    worksheet_freeze_panes(ws, 1, 0);
    // Set before any row is written: in constant-memory mode written rows are gone.
    if (!sheet.rows.empty())
        check(worksheet_autofilter(ws, 0, 0, static_cast<lxw_row_t>(sheet.rows.size()),
                                   static_cast<lxw_col_t>(columns - 1)));

    // Row 0 holds the labels, right-aligned for number and money columns.
    for (size_t c = 0; c < columns; ++c)
        check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.columns[c].label.c_str(),
                                     sheet.right(c) ? headerRight : header));

    // Data rows start at row 1 in the order of sheet.rows; r advances even for a row whose cells
    // are all null, so the rows stay aligned with the autofilter range and the SUM bounds.
    lxw_row_t r = 1;
    for (const Json& row : sheet.rows) {
        for (size_t c = 0; c < columns; ++c) {
            const Json& v = field(row, sheet.columns[c].key.c_str());
            const auto col = static_cast<lxw_col_t>(c);
            // Null values leave the cell unwritten.
            if (v.is_null()) continue;
            if (v.is_number()) {
                check(worksheet_write_number(ws, r, col, v.get<double>(), cell[c]));
            } else if (v.is_string() && sheet.columns[c].type == CellType::Date &&
                       v.get_ref<const std::string&>().size() >= 10) {
                const std::string& d = v.get_ref<const std::string&>();
                // Year, month and day are read from fixed offsets of a "YYYY-MM-DD" string with
                // the time at zero, so "2026-11-05" becomes a date value that the column format
                // shows as "Nov 5, 2026".
                lxw_datetime when = {std::atoi(d.substr(0, 4).c_str()),
                                     std::atoi(d.substr(5, 2).c_str()),
                                     std::atoi(d.substr(8, 2).c_str()),
                                     0,
                                     0,
                                     0};
                check(worksheet_write_datetime(ws, r, col, &when, cell[c]));
            } else {
                // Anything else, such as text or a date string shorter than ten characters, goes
                // in as a plain string via text(), without the column's format.
                check(worksheet_write_string(ws, r, col, text(v).c_str(), nullptr));
            }
        }
        ++r;
    }
    // With three data rows, r ends at 4 and lastRow is 3, the index of the last data row.
    const lxw_row_t lastRow = r - 1;

    if (sheet.showsTotals()) {
        for (size_t c = 0; c < columns; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const Json& v = field(sheet.totals, sheet.columns[c].key.c_str());
            if (v.is_number()) {
                const std::string letter = columnName(c);
                // Column 2 with three data rows gives =SUM(C2:C4), because sheet rows 1–3 are
                // spreadsheet rows 2–4.
                const std::string sum = "=SUM(" + letter + "2:" + letter + std::to_string(lastRow + 1) + ")";
                // The service's total is stored as the formula's cached result, so a reader that
                // does not recalculate still shows the service's figure.
                check(worksheet_write_formula_num(ws, r, col, sum.c_str(), total[c], v.get<double>()));
            } else if (v.is_string()) {
                check(worksheet_write_string(ws, r, col, v.get_ref<const std::string&>().c_str(), total[c]));
            } else {
                // Columns without a numeric or text total get a blank cell in the total format, so
                // the border runs across the whole row.
                check(worksheet_write_blank(ws, r, col, total[c]));
            }
        }
    } else if (sheet.rows.empty()) {
        // With no rows there are no totals, so a note goes in row 1, column A; with rows but no
        // totals object, nothing is added.
        check(worksheet_write_string(ws, 1, 0, "Nothing to report for these dates.", nullptr));
    }

    lxw_workbook* book = wb.book;
    // Clearing the pointer first keeps Workbook's destructor from closing the book a second time
    // if this close fails and check throws.
    wb.book = nullptr;
    check(workbook_close(book));

    // The file is read only after workbook_close, which finishes writing it.
    std::ifstream in(file.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A failed open or read leaves the stream failed; the scratch file is removed either way when
    // file goes out of scope.
    if (!in) throw std::runtime_error("spreadsheet: cannot read the written file back");
    return bytes.str();
}

}  // namespace tomewright::report_files
