/*
 * Turns each route pattern into segments when it is added, and refuses a second route of the same
 * method and shape. `find` scans every route of the method and keeps the most specific one that
 * fits. `matches` walks the raw path one segment at a time against a pattern. It collects
 * parameter values as views into the caller's path, so a Match is only usable while that path
 * string lives.
 */
#include "service/router/router.h"

#include <stdexcept>

namespace tomewright {
namespace {

// Skips the leading character and cuts the rest at each "/". "/books/:id" gives {"books", ":id"}.
// "/books/" gives {"books", ""} because the loop runs once more at the end. "/" gives a single
// empty segment.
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

bool isParameter(const std::string& segment) { return !segment.empty() && segment[0] == ':'; }

// True when `a` is the more specific of two patterns that fit the same path: the first segment
// where they differ is literal in `a`.
bool moreSpecific(const Router::Route& a, const Router::Route& b) {
    // Compares only as far as the shorter pattern. Against /ebooks/:id, /ebooks/online differs
    // first at segment 1, where it is literal, so it wins. With no difference the answer is false,
    // and the route already chosen stays.
    for (size_t i = 0; i < a.segments.size() && i < b.segments.size(); ++i) {
        const bool aParam = isParameter(a.segments[i]), bParam = isParameter(b.segments[i]);
        if (aParam != bParam) return !aParam;
    }
    return false;
}

// Parameter names are ignored, so "/books/:id" and "/books/:bookId" under one method have the same
// shape and clash.
bool sameShape(const Router::Route& a, const Router::Route& b) {
    if (a.method != b.method || a.segments.size() != b.segments.size()) return false;
    for (size_t i = 0; i < a.segments.size(); ++i) {
        const bool aParam = isParameter(a.segments[i]), bParam = isParameter(b.segments[i]);
        if (aParam != bParam || (!aParam && a.segments[i] != b.segments[i])) return false;
    }
    return true;
}

}  // namespace

void Router::add(std::string method, std::string_view pattern, Access access, Handler handler) {
    // Decided before `method` is moved into the Route on the next line.
    const bool readsOnly = method == "GET";
    Route route{std::move(method), splitSegments(pattern), {}, access, std::move(handler), readsOnly};
    for (const auto& seg : route.segments)
        if (isParameter(seg)) route.names.push_back(seg.substr(1));
    // Each add checks against every earlier route and throws `std::logic_error` on a clash, so a
    // duplicate fails at route definition rather than at lookup.
    for (const Route& existing : routes_)
        if (sameShape(existing, route))
            throw std::logic_error("Two routes for " + route.method + " " + std::string(pattern));
    routes_.push_back(std::move(route));
}

Router::Match Router::find(std::string_view method, std::string_view path) const {
    Match best;
    std::vector<std::string_view> values;
    for (const Route& route : routes_) {
        if (route.method != method || !matches(route.segments, path, values)) continue;
        // A route replaces the current best only when it is strictly more specific, so among
        // equals the first one added is kept. The reused `values` buffer is copied only for the
        // winner.
        if (!best.route || moreSpecific(route, *best.route)) {
            best.route = &route;
            best.values = values;
        }
    }
    return best;
}

bool Router::matches(const std::vector<std::string>& segments, std::string_view path,
                     std::vector<std::string_view>& values) {
    // Cleared first so that values left by a failed attempt on an earlier route never carry over.
    values.clear();
    if (path.empty() || path[0] != '/') return false;
    size_t pos = 1;
    for (size_t i = 0; i < segments.size(); ++i) {
        size_t slash = path.find('/', pos);
        std::string_view part =
            path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        const std::string& seg = segments[i];
        if (isParameter(seg)) {
            // An empty part such as the middle of "/books//reserve" never fills a parameter.
            if (part.empty()) return false;
            values.push_back(part);
        } else if (part != seg) {
            return false;
        }
        // "/books/12/" fits {"books", ":id"}: at the last segment `slash` is 9, which is
        // `path.size() - 1`. "/books/12/x" fails because that slash is not the last character.
        if (i + 1 < segments.size()) {
            if (slash == std::string_view::npos) return false;
            pos = slash + 1;
        } else {
            // Last segment: the path may end here or with exactly one "/".
            return slash == std::string_view::npos || slash == path.size() - 1;
        }
    }
    // Reached only for an empty segment list. `splitSegments` never produces one, because it
    // always yields at least one segment.
    return false;
}

}  // namespace tomewright
