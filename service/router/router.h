#pragma once
// The route table: which handler answers a method and path, and who may call it. It knows no
// area of the library; each area adds its own routes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "service/router/context.h"

namespace tomewright {

enum class Access { Public, User, Librarian, Admin };

using Handler = std::function<Result(Context&)>;

class Router {
public:
    struct Route {
        std::string method;
        std::vector<std::string> segments;  // literal segments, or ":name" for a parameter
        std::vector<std::string> names;     // parameter names in path order
        Access access;
        Handler handler;
        bool readsOnly;  // GET routes read; the service runs them beside the writer
    };
    struct Match {
        const Route* route = nullptr;
        std::vector<std::string_view> values;  // raw (still percent-encoded) parameter values
    };

    // Pattern segments are literal words or ":name" parameters. Two routes of one method may not
    // have the same shape.
    void add(std::string method, std::string_view pattern, Access access, Handler handler);

    // The route for a method and raw path. Where several patterns fit, literal segments win over
    // parameters from the left (GET /ebooks/online before GET /ebooks/:id), so the order in which
    // routes were added carries no meaning.
    Match find(std::string_view method, std::string_view path) const;

    // A parameter matches one or more characters other than "/"; one trailing "/" is allowed.
    static bool matches(const std::vector<std::string>& segments, std::string_view path,
                        std::vector<std::string_view>& values);

    size_t size() const { return routes_.size(); }

private:
    std::vector<Route> routes_;
};

}  // namespace tomewright
