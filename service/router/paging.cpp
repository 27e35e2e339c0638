#include "service/router/paging.h"

#include <algorithm>
#include <climits>

#include "service/core/values.h"

namespace tomewright {

Json paginate(Database& db, const std::string& sql, const Params& params, const Context& ctx, int64_t defaultPerPage,
              const std::function<Json(const Row&)>& mapRow) {
    int64_t perPage = std::clamp<int64_t>(wholeNumber(ctx.query("per_page"), defaultPerPage), 1, 200);
    // A page number too large to hold is simply past the end, not the first page.
    const auto asked = ctx.query("page");
    const auto number = asked ? parseNumber(*asked) : std::nullopt;
    int64_t page = number && *number >= 9e18 ? INT64_MAX : std::max<int64_t>(1, wholeNumber(asked, 1));
    int64_t total = db.value("SELECT COUNT(*) FROM (" + sql + ")", params).get<int64_t>();
    Params pageParams = params;
    pageParams.push_back(perPage);
    // Pages far beyond the end read nothing; cap the offset so the product cannot overflow.
    pageParams.push_back(page > total / perPage + 1 ? total : (page - 1) * perPage);
    Json data = Json::array();
    for (const Row& row : db.all(sql + " LIMIT ? OFFSET ?", pageParams)) data.push_back(mapRow(row));
    int64_t lastPage = std::max<int64_t>(1, (total + perPage - 1) / perPage);
    return Json{{"data", std::move(data)},
                {"meta", {{"current_page", page}, {"last_page", lastPage}, {"total", total}, {"per_page", perPage}}}};
}

std::string like(std::initializer_list<std::string_view> columns, const std::string& term, Params& params) {
    std::string condition = "(";
    bool first = true;
    for (std::string_view column : columns) {
        if (!first) condition += " OR ";
        condition += std::string(column) + " LIKE ?";
        params.push_back("%" + term + "%");
        first = false;
    }
    return condition + ")";
}

}  // namespace tomewright
