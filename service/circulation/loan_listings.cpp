// The librarians' list of print loans, filtered by state and searched by patron, copy or title.
#include "service/core/values.h"
#include "service/router/local_backend.h"

namespace tomewright {

Result LocalBackend::loans(Context& ctx) {
    std::string sql = loanQuery() + " WHERE 1 = 1";
    Params params;
    const std::string status = ctx.query("status").value_or("");
    if (status == "active") {
        sql += " AND l.returned_at IS NULL";
    } else if (status == "overdue") {
        sql += " AND l.returned_at IS NULL AND substr(l.due_at, 1, 10) < ?";
        params.push_back(calendar_.today());
    } else if (status == "returned") {
        sql += " AND l.returned_at IS NOT NULL";
    }
    std::string term = trim(ctx.query("q").value_or(""));
    // A scanned copy code finds its loans: drop the label's prefix.
    if (term.size() >= 3 && upper(term.substr(0, 3)) == "TW-") term = term.substr(3);
    if (!term.empty()) sql += " AND " + like({"u.name", "u.library_number", "c.accession_number", "b.title"}, term, params);
    sql += " ORDER BY (l.returned_at IS NOT NULL), l.due_at, l.id DESC";
    return paginate(sql, params, ctx, 50, [this](const Row& row) { return loanRes(row); });
}

}  // namespace tomewright
