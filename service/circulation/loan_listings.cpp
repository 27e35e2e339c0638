// The librarians' list of print loans, filtered by state and searched by patron, copy or title.
#include "service/circulation/loans.h"
#include "service/core/copy_code.h"
#include "service/core/values.h"
#include "service/router/paging.h"

namespace tomewright {

Result Loans::loans(Context& ctx) {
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
    term = accessionFromCode(term);
    if (!term.empty())
        sql += " AND " + like({"u.name", "u.library_number", "c.accession_number", "b.title"}, term, params);
    sql += " ORDER BY (l.returned_at IS NOT NULL), l.due_at, l.id DESC";
    return paginate(*db_, sql, params, ctx, 50, [this](const Row& row) { return loanRecord(row); });
}

}  // namespace tomewright
