// The PDF: A4, landscape when the columns need the width; the library's name, the report's title
// and its period at the head of the first page and in a running head on the others; the header
// row repeated on every page; numbers and money right-aligned; the totals row under a heavier rule;
// "Page n of N" at the foot of each page.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "server/report_files/report_sheet.h"
#include "service/core/values.h"

namespace tomewright::report_files {
namespace {

// Sizes in points (1/72 inch).
constexpr double kA4Short = 595.28, kA4Long = 841.89;
// kBottom is larger than kTop to leave room for the footer, whose baseline sits 24 points below
// the table area.
constexpr double kMargin = 36, kTop = 36, kBottom = 44;
constexpr double kBodySize = 8.5, kRowHeight = 14, kHeaderHeight = 18, kPad = 4;
// pageHead places its three lines at baselines 10, 30 and 46 within this band.
constexpr double kFirstHeading = 58;  // library name, title, period
constexpr double kRunningHead = 18;   // one small line on later pages
// Text columns shrink no further than 48 points and title or name columns no further than 90, nor
// below their header's width.
constexpr double kMinTextColumn = 48, kMinWrapColumn = 90;
const char* const kFamily = "DejaVu Sans";
const char* const kEllipsis = "\u2026";

// Cairo's write callback: each chunk is appended to the std::string passed as closure, and success
// is always reported.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct FontDeleter {
    void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
};
using ScaledFont = std::unique_ptr<cairo_scaled_font_t, FontDeleter>;

class Fonts {
public:
    // Each font is referenced out of the context so that later face changes in plain() do not
    // alter the fonts held here.
    explicit Fonts(cairo_t* cr) : cr_(cr) {
        regular_ = make(CAIRO_FONT_WEIGHT_NORMAL, kBodySize);
        bold_ = make(CAIRO_FONT_WEIGHT_BOLD, kBodySize);
    }
    cairo_scaled_font_t* regular() const { return regular_.get(); }
    cairo_scaled_font_t* bold() const { return bold_.get(); }

    // The advance, how far the pen moves, serves as the width rather than the ink extents.
    static double width(cairo_scaled_font_t* font, const std::string& text) {
        cairo_text_extents_t e;
        cairo_scaled_font_text_extents(font, text.c_str(), &e);
        return e.x_advance;
    }

private:
    ScaledFont make(cairo_font_weight_t weight, double size) {
        cairo_select_font_face(cr_, kFamily, CAIRO_FONT_SLANT_NORMAL, weight);
        cairo_set_font_size(cr_, size);
        return ScaledFont(cairo_scaled_font_reference(cairo_get_scaled_font(cr_)));
    }
    cairo_t* cr_;
    ScaledFont regular_, bold_;
};

// The longest start of the text that fits the width, with an ellipsis when cut.
std::string fitted(cairo_scaled_font_t* font, const std::string& text, double width) {
    // Steps back one UTF-8 character at a time and re-measures each trial with an ellipsis, so no
    // multibyte sequence is cut. When even the ellipsis alone does not fit, the result is empty.
    if (Fonts::width(font, text) <= width) return text;
    size_t end = text.size();
    while (end > 0) {
        do --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);  // a character's first byte
        std::string cut = text.substr(0, end) + kEllipsis;
        if (Fonts::width(font, cut) <= width) return cut;
    }
    return "";
}

class PdfWriter {
public:
    explicit PdfWriter(const ReportSheet& sheet) : sheet_(sheet) {}

    std::string write() {
        std::string out;
        // The surface starts as portrait A4 and is resized once the columns are measured, before
        // anything is drawn on the first page.
        std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
            cairo_pdf_surface_create_for_stream(appendTo, &out, kA4Short, kA4Long));
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
        cr_ = cr.get();
        Fonts fonts(cr_);
        // The page's orientation depends on the columns' widths, so measure before the first page.
        measure(fonts);
        // Landscape when the natural widths pass 523.28 points, the portrait width less both
        // margins.
        const bool landscape = total(widths_) > kA4Short - 2 * kMargin;
        pageWidth_ = landscape ? kA4Long : kA4Short;
        pageHeight_ = landscape ? kA4Short : kA4Long;
        cairo_pdf_surface_set_size(surface.get(), pageWidth_, pageHeight_);
        fit(pageWidth_ - 2 * kMargin);

        const std::string docTitle = sheet_.title + " \u2014 " + sheet_.periodLine;
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, docTitle.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, sheet_.libraryName.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, sheet_.periodLine.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Tomewright");
        draw(fonts);
        // The context goes before the surface is finished; finishing writes the last bytes into
        // `out`, and write errors show up in the status only after that.
        cr.reset();
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("pdf: ") +
                                     cairo_status_to_string(cairo_surface_status(surface.get())));
        return out;
    }

private:
    static double total(const std::vector<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); }

    // A column's natural width is the widest of its bold header, its bold total and every regular
    // cell, plus kPad on each side.
    void measure(const Fonts& fonts) {
        const size_t n = sheet_.columns.size();
        widths_.assign(n, 0);
        headerWidths_.assign(n, 0);
        for (size_t c = 0; c < n; ++c) {
            headerWidths_[c] = Fonts::width(fonts.bold(), sheet_.columns[c].label) + 2 * kPad;
            widths_[c] = headerWidths_[c];
            if (sheet_.showsTotals())
                widths_[c] = std::max(widths_[c], Fonts::width(fonts.bold(), sheet_.totalText(c)) + 2 * kPad);
        }
        // Each cell's width is kept: drawing needs it again to cut or right-align the text.
        cellWidths_.clear();
        // Flat storage indexed row * columns + column.
        cellWidths_.reserve(sheet_.rows.size() * n);
        for (const Json& row : sheet_.rows)
            for (size_t c = 0; c < n; ++c) {
                const double w = Fonts::width(fonts.regular(), cellText(row, c));
                cellWidths_.push_back(static_cast<float>(w));
                widths_[c] = std::max(widths_[c], w + 2 * kPad);
            }
    }

    // Fits the columns to the page. Titles and names give up width first (they are long and stay
    // readable when cut), then other texts down to their header or a small floor; codes, numbers
    // and dates keep theirs. Spare width goes to the titles and names.
    void fit(double available) {
        const size_t n = widths_.size();
        auto wraps = [&](size_t c) {
            const std::string& key = sheet_.columns[c].key;
            return key == "title" || key == "patron" || key == "name";
        };
        // Only the chosen columns give up width, each by the same fraction of its slack above its
        // floor, capped at all of it. With 100 points too many and slacks of 150 and 50, the
        // fraction is 0.5 and they lose 75 and 25.
        auto shrink = [&](auto&& chosen, double floorWidth) {
            const double excess = total(widths_) - available;
            if (excess <= 0) return;
            std::vector<double> floor(n);
            double give = 0;
            for (size_t c = 0; c < n; ++c) {
                // A chosen column's floor is its header width or floorWidth, whichever is larger,
                // but never above its current width; other columns keep their width.
                floor[c] = chosen(c) ? std::min(widths_[c], std::max(headerWidths_[c], floorWidth)) : widths_[c];
                give += widths_[c] - floor[c];
            }
            if (give <= 0) return;
            const double share = std::min(1.0, excess / give);
            for (size_t c = 0; c < n; ++c) widths_[c] -= (widths_[c] - floor[c]) * share;
        };
        const double sum = total(widths_);
        if (sum > available) {
            shrink(wraps, kMinWrapColumn);
            shrink([&](size_t c) { return sheet_.columns[c].type == CellType::Text && !wraps(c); }, kMinTextColumn);
            const double left = total(widths_);
            // Scales every column by the same factor; text() then cuts the cells that no longer
            // fit.
            if (left > available)  // still too wide: every column shrinks alike, cells are cut
                for (double& w : widths_) w *= available / left;
            return;
        }
        std::vector<size_t> wide;
        for (size_t c = 0; c < n; ++c)
            if (wraps(c)) wide.push_back(c);
        if (wide.empty())
            for (size_t c = 0; c < n; ++c) wide.push_back(c);
        // Spare width is split equally among the title and name columns, or among all columns when
        // there are none.
        for (size_t c : wide) widths_[c] += (available - sum) / static_cast<double>(wide.size());
    }

    std::string cellText(const Json& row, size_t c) const {
        return sheet_.display(c, field(row, sheet_.columns[c].key.c_str()));
    }

    // Portrait A4 gives floor((841.89 - 36 - 44 - 58 - 18) / 14) = 48 rows on the first page and
    // floor(725.89 / 14) = 51 on the others.
    double rowsOnPage(bool first) const {
        const double head = first ? kFirstHeading : kRunningHead;
        return std::floor((pageHeight_ - kTop - kBottom - head - kHeaderHeight) / kRowHeight);
    }

    // Draws a cell's text, cut to the column; `measured` is its width when already known.
    void text(cairo_scaled_font_t* font, const std::string& s, double x, double baseline, double width, bool right,
              double measured = -1) {
        if (measured < 0) measured = Fonts::width(font, s);
        cairo_set_scaled_font(cr_, font);
        if (measured <= width - 2 * kPad) {
            cairo_move_to(cr_, right ? x + width - kPad - measured : x + kPad, baseline);
            cairo_show_text(cr_, s.c_str());
            return;
        }
        const std::string shown = fitted(font, s, width - 2 * kPad);
        const double w = right ? Fonts::width(font, shown) : 0;
        cairo_move_to(cr_, right ? x + width - kPad - w : x + kPad, baseline);
        cairo_show_text(cr_, shown.c_str());
    }

    // Selects the face on the context each call, independently of Fonts; with `right` set, x is
    // the text's right edge.
    void plain(const std::string& s, double size, bool bold, double x, double baseline, double grey,
               bool right = false) {
        cairo_select_font_face(cr_, kFamily, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_set_source_rgb(cr_, grey, grey, grey);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, s.c_str(), &e);
        cairo_move_to(cr_, right ? x - e.x_advance : x, baseline);
        cairo_show_text(cr_, s.c_str());
    }

    // Returns the y just below the header band, where the first row starts.
    double headerRow(const Fonts& fonts, double y) {
        const double width = total(widths_);
        cairo_set_source_rgb(cr_, 0.91, 0.93, 0.95);
        cairo_rectangle(cr_, kMargin, y, width, kHeaderHeight);
        cairo_fill(cr_);
        cairo_set_source_rgb(cr_, 0.1, 0.1, 0.1);
        double x = kMargin;
        for (size_t c = 0; c < widths_.size(); ++c) {
            text(fonts.bold(), sheet_.columns[c].label, x, y + 12, widths_[c], sheet_.right(c));
            x += widths_[c];
        }
        cairo_set_line_width(cr_, 0.6);
        cairo_move_to(cr_, kMargin, y + kHeaderHeight);
        cairo_line_to(cr_, kMargin + width, y + kHeaderHeight);
        cairo_stroke(cr_);
        return y + kHeaderHeight;
    }

    double pageHead(int page, double y) {
        if (page == 1) {
            plain(sheet_.libraryName, 10, false, kMargin, y + 10, 0.35);
            plain(sheet_.title, 16, true, kMargin, y + 30, 0.05);
            plain(sheet_.periodLine, 10, false, kMargin, y + 46, 0.25);
            return y + kFirstHeading;
        }
        plain(sheet_.libraryName + " \u00b7 " + sheet_.title + " \u00b7 " + sheet_.periodLine, 8, false, kMargin, y + 9,
              0.4);
        return y + kRunningHead;
    }

    void pageFoot(int page, int pages) {
        const double baseline = pageHeight_ - kBottom + 24;
        plain("Made " + sheet_.madeAt + " by Tomewright", 7.5, false, kMargin, baseline, 0.45);
        plain("Page " + std::to_string(page) + " of " + std::to_string(pages), 7.5, false, pageWidth_ - kMargin,
              baseline, 0.45, true);
    }

    void draw(const Fonts& fonts) {
        const size_t rows = sheet_.rows.size();
        // One more slot for the totals row, or for the line that says there is nothing to report.
        const size_t slots = rows + (sheet_.showsTotals() || rows == 0 ? 1 : 0);
        const auto first = static_cast<size_t>(rowsOnPage(true)), later = static_cast<size_t>(rowsOnPage(false));
        // For 120 rows with totals: 121 slots, 48 on the first page, then ceil(73 / 51) = 2 more,
        // 3 pages in all. The count must be known before drawing because every footer shows it.
        const int pages = slots <= first ? 1 : 1 + static_cast<int>((slots - first + later - 1) / later);
        const double width = total(widths_);

        size_t next = 0;
        for (int page = 1; page <= pages; ++page) {
            double y = headerRow(fonts, pageHead(page, kTop));
            const size_t capacity = page == 1 ? first : later;
            // `next` runs across pages, so each page continues where the last left off.
            for (size_t i = 0; i < capacity && next < rows; ++i, ++next) {
                // Shading follows the row's index in the whole report, so the stripes keep
                // alternating across page breaks.
                if (next % 2 == 1) {
                    cairo_set_source_rgb(cr_, 0.965, 0.97, 0.975);
                    cairo_rectangle(cr_, kMargin, y, width, kRowHeight);
                    cairo_fill(cr_);
                }
                cairo_set_source_rgb(cr_, 0.1, 0.1, 0.1);
                const Json& row = sheet_.rows[next];
                double x = kMargin;
                for (size_t c = 0; c < widths_.size(); ++c) {
                    // The width measured in measure() spares a second measuring for cells that
                    // fit.
                    text(fonts.regular(), cellText(row, c), x, y + 10, widths_[c], sheet_.right(c),
                         cellWidths_[next * widths_.size() + c]);
                    x += widths_[c];
                }
                y += kRowHeight;
            }
            // The reserved extra slot guarantees space on the last page; 48 rows with totals make
            // 2 pages, the second holding only the totals row.
            if (page == pages) {
                if (rows == 0) {
                    cairo_set_source_rgb(cr_, 0.35, 0.35, 0.35);
                    text(fonts.regular(), "Nothing to report for these dates.", kMargin, y + 10, width, false);
                } else if (sheet_.showsTotals()) {
                    cairo_set_source_rgb(cr_, 0.1, 0.1, 0.1);
                    cairo_set_line_width(cr_, 1.2);
                    // Drawn 0.6 points down so the top edge of the 1.2-point rule lies on the
                    // boundary of the last row.
                    cairo_move_to(cr_, kMargin, y + 0.6);
                    cairo_line_to(cr_, kMargin + width, y + 0.6);
                    cairo_stroke(cr_);
                    double x = kMargin;
                    for (size_t c = 0; c < widths_.size(); ++c) {
                        text(fonts.bold(), sheet_.totalText(c), x, y + 11, widths_[c], sheet_.right(c));
                        x += widths_[c];
                    }
                }
            }
            pageFoot(page, pages);
            cairo_show_page(cr_);
        }
    }

    const ReportSheet& sheet_;
    cairo_t* cr_ = nullptr;
    double pageWidth_ = kA4Short, pageHeight_ = kA4Long;
    std::vector<double> widths_, headerWidths_;
    std::vector<float> cellWidths_;  // row by row, column by column
};

}  // namespace

// Throws std::runtime_error when Cairo reports a failure on the finished surface.
std::string pdfFile(const ReportSheet& sheet) { return PdfWriter(sheet).write(); }

}  // namespace tomewright::report_files
