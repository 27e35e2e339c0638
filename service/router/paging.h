#pragma once
// Paged lists and contains-searches, shared by every list route.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "service/router/context.h"
#include "service/store/database.h"

namespace tomewright {

// One page of `sql` (without LIMIT) as {data, meta: {current_page, last_page, total, per_page}},
// read from the `page` and `per_page` query parameters (per_page held to 1..200).
Json paginate(Database& db, const std::string& sql, const Params& params, const Context& ctx, int64_t defaultPerPage,
              const std::function<Json(const Row&)>& mapRow);

// "(a LIKE ? OR b LIKE ?)" with the term wrapped in "%" for each column; the term's own "%" and
// "_" keep their wildcard meaning.
std::string like(std::initializer_list<std::string_view> columns, const std::string& term, Params& params);

}  // namespace tomewright
