/*
 * Runs the library service in-process. `handle` takes the service mutex and lets `maintain` run
 * any upkeep round that is due. It then tries routes in the order `on` added them, and the first
 * whose method and path match has its parameters decoded and its token and role checked. Its
 * member handler is then called with a Context that shares the held lock. `respond` turns what
 * `handle` raises into an Answer, and `paginate` and `like` build SQL pieces for list handlers.
 */
#include "service/router/local_backend.h"

#include <openssl/evp.h>

#include <cmath>
#include <iostream>

#include "assets/demo/demo_database.h"
#include "service/core/values.h"
#include "service/accounts/tokens.h"
#include "service/router/percent_decode.h"

namespace tomewright {
namespace {

// Splits a route pattern after its leading "/" and keeps empty segments: "/books/:id/reserve"
// gives books, :id and reserve, while "/books/" gives books and an empty segment.
std::vector<std::string> splitSegments(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 1;  // paths begin with "/"
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Lowercase hex of the SHA-256 digest, two characters per byte and 64 in all; authenticate looks
// tokens up by this text.
std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

const char* const kUnauthenticated = "Unauthenticated.";

}  // namespace

std::string tokenDigest(std::string_view token) { return sha256Hex(token); }

std::optional<std::string> Context::query(std::string_view name) const {
    for (const auto& [n, v] : request.query)
        if (n == name) return v;
    return std::nullopt;
}

int64_t Context::id(const std::string& name) const {
    auto it = params.find(name);
    if (it == params.end()) return 0;
    auto n = parseNumber(it->second);
    if (!n || *n != std::trunc(*n) || std::fabs(*n) > 9e18) return 0;
    return static_cast<int64_t>(*n);
}

std::unique_ptr<LocalBackend> LocalBackend::open(BackendOptions options) {
    if (!options.clock) options.clock = std::make_shared<SystemClock>();
    auto db = LocalDb::open(options.dataDir, demoDatabaseImage(), *options.clock);
    return std::make_unique<LocalBackend>(std::move(db), std::move(options));
}

// calendar_ reads options_.clock after the move. This works because options_ is declared, and so
// initialised, before db_ and calendar_.
LocalBackend::LocalBackend(std::unique_ptr<LocalDb> db, BackendOptions options)
    : options_(std::move(options)), db_(std::move(db)), calendar_(*options_.clock) {
    defineRoutes();
    defineUpkeep();
}

// names lists the parameter names in pattern order, and handle pairs them by index with the values
// matchRoute collects.
void LocalBackend::on(const char* method, const char* pattern, Access access, Handler handler) {
    Route route{method, splitSegments(pattern), {}, access, handler};
    for (const auto& seg : route.segments)
        if (!seg.empty() && seg[0] == ':') route.names.push_back(seg.substr(1));
    routes_.push_back(std::move(route));
}

// A parameter matches one or more characters other than "/"; one trailing "/" is allowed.
bool LocalBackend::matchRoute(const std::vector<std::string>& segments, std::string_view path,
                              std::vector<std::string_view>& values) {
    values.clear();
    if (path.empty() || path[0] != '/') return false;
    size_t pos = 1;
    // Walks pattern and path together. "/books/7/reserve/" matches books, :id and reserve with
    // values ["7"], while "/books//reserve" and "/books/7/reserve/x" fail.
    for (size_t i = 0; i < segments.size(); ++i) {
        size_t slash = path.find('/', pos);
        std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        const std::string& seg = segments[i];
        if (!seg.empty() && seg[0] == ':') {
            if (part.empty()) return false;
            values.push_back(part);
        } else if (part != seg) {
            return false;
        }
        if (i + 1 < segments.size()) {
            if (slash == std::string_view::npos) return false;
            pos = slash + 1;
        } else {
            // Last segment: the path may end here or with exactly one "/".
            return slash == std::string_view::npos || slash == path.size() - 1;
        }
    }
    return false;
}

// Admins count as staff, so they pass every Librarian route as well.
bool LocalBackend::isStaff(const Row& user) {
    const Json& role = field(user, "role");
    return role.is_string() && (role == "librarian" || role == "admin");
}

Row LocalBackend::authenticate(const std::string& authorization) {
    static const std::string bearer = "Bearer ";
    if (authorization.compare(0, bearer.size(), bearer) != 0) throw ApiError(401, kUnauthenticated);
    std::string_view token = std::string_view(authorization).substr(bearer.size());
    // "local." + the user id digits + "." + the random part
    if (token.substr(0, 6) != "local.") throw ApiError(401, kUnauthenticated);
    size_t dot = token.find('.', 6);
    // There must be at least one digit and something after the second dot. "local.12." and
    // "local..x" are refused, while "local.12.ab" reads user 12.
    if (dot == std::string_view::npos || dot == 6 || dot + 1 >= token.size()) throw ApiError(401, kUnauthenticated);
    std::string_view digits = token.substr(6, dot - 6);
    // Eighteen digits stay below 10^18, so the sum below cannot overflow int64_t.
    if (digits.size() > 18) throw ApiError(401, kUnauthenticated);
    int64_t userId = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') throw ApiError(401, kUnauthenticated);
        userId = userId * 10 + (c - '0');
    }
    // The digest covers the whole token, prefix included, and its stored owner must equal the
    // parsed id.
    Json owner = db_->value("SELECT tokenable_id FROM personal_access_tokens WHERE token = ?", {sha256Hex(token)});
    if (!owner.is_number_integer() || owner.get<int64_t>() != userId) throw ApiError(401, kUnauthenticated);
    Row user = db_->get("SELECT * FROM users WHERE id = ?", {userId});
    // A missing or inactive account is refused with the same 401 as a bad token.
    if (user.is_null() || !flag(user["is_active"])) throw ApiError(401, kUnauthenticated);
    return user;
}

Answer LocalBackend::handle(const Request& request) {
    // The lock is held through upkeep, routing and the handler. Context gets it so the handler can
    // release it around slow work.
    std::unique_lock lock(mutex_);
    maintain();

    std::vector<std::string_view> values;
    for (const Route& route : routes_) {
        if (route.method != request.method || !matchRoute(route.segments, request.path, values)) continue;
        Context ctx(request, lock);
        // A malformed escape throws std::runtime_error here, which respond answers with 500.
        for (size_t i = 0; i < route.names.size(); ++i) ctx.params[route.names[i]] = percentDecode(values[i]);
        // Authentication follows the route match, so an unknown path gives 404 even without a
        // token, and a bad token gives 401 before any 403 role refusal.
        if (route.access != Access::Public) {
            ctx.user = authenticate(request.authorization);
            if (route.access == Access::Librarian && !isStaff(ctx.user))
                throw ApiError(403, "Only librarians can do this.");
            if (route.access == Access::Admin && ctx.user["role"] != "admin")
                throw ApiError(403, "Only the library administrator can do this.");
        }
        Result result = (this->*route.handler)(ctx);
        return {result.created ? 201 : 200, std::move(result.body)};
    }
    throw ApiError::notFound();
}

Answer LocalBackend::respond(const Request& request) {
    try {
        return handle(request);
    } catch (const ApiError& e) {
        return {e.status(), e.body()};
    } catch (const std::exception& e) {
        return {500, Json{{"message", e.what()}}};
    }
}

Json LocalBackend::paginate(const std::string& sql, const Params& params, const Context& ctx, int64_t defaultPerPage,
                            const std::function<Json(const Row&)>& mapRow) {
    int64_t perPage = std::clamp<int64_t>(wholeNumber(ctx.query("per_page"), defaultPerPage), 1, 200);
    int64_t page = std::max<int64_t>(1, wholeNumber(ctx.query("page"), 1));
    // The count wraps the same SQL and params as a subquery, so `sql` must carry no LIMIT of its
    // own. LIMIT and OFFSET are bound as the last two parameters.
    int64_t total = db_->value("SELECT COUNT(*) FROM (" + sql + ")", params).get<int64_t>();
    Params pageParams = params;
    pageParams.push_back(perPage);
    // Pages far beyond the end read nothing; cap the offset so the product cannot overflow.
    pageParams.push_back(page > total / perPage + 1 ? total : (page - 1) * perPage);
    Json data = Json::array();
    for (const Row& row : db_->all(sql + " LIMIT ? OFFSET ?", pageParams)) data.push_back(mapRow(row));
    // Rounds up, and an empty list still reports one page: 45 rows at 20 per page give 3, and 0
    // rows give 1.
    int64_t lastPage = std::max<int64_t>(1, (total + perPage - 1) / perPage);
    return Json{{"data", std::move(data)},
                {"meta", {{"current_page", page}, {"last_page", lastPage}, {"total", total}, {"per_page", perPage}}}};
}

std::string LocalBackend::like(std::initializer_list<std::string_view> columns, const std::string& term,
                               Params& params) {
    // Pushes one "%term%" parameter per column, in column order. ({"title", "author"}, "cat")
    // gives "(title LIKE ? OR author LIKE ?)" and two "%cat%" parameters.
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

void LocalBackend::addUpkeepPass(std::string name, std::function<void()> pass) {
    upkeep_.emplace_back(std::move(name), std::move(pass));
}

void LocalBackend::maintain() {
    const long long nowMs = calendar_.millis();
    // The first request always runs a round. After that, a round runs only once 60 000 ms have
    // passed since the last one began, and the time is stamped before the passes run, so a failed
    // round also waits the full interval.
    if (upkeepRan_ && nowMs - lastUpkeepMs_ < kUpkeepIntervalMs) return;
    upkeepRan_ = true;
    lastUpkeepMs_ = nowMs;
    for (const auto& [name, pass] : upkeep_) {
        try {
            pass();
        } catch (const std::exception& e) {
            std::cerr << "Local maintenance failed: " << name << ": " << e.what() << std::endl;
            return;  // the later passes wait for the next round
        }
    }
}

}  // namespace tomewright
