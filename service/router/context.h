#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/router/request.h"
#include "service/store/database.h"

namespace tomewright {

class Library;

// What a handler receives. A writing handler holds the service's write lock throughout, except
// inside `unlocked`, which it uses while it waits for the network or hashes a password. A reading
// handler holds no lock (it has a connection of its own), and `unlocked` simply runs the work.
class Context {
public:
    Context(const Request& request, std::unique_lock<std::mutex>& lock, Library& lib)
        : request(request), lib(lib), lock_(lock) {}

    const Request& request;
    Library& lib;
    std::unordered_map<std::string, std::string> params;  // percent-decoded path parameters
    Row user = Json::object();                            // the signed-in user's row; empty on public routes

    const Json& body() const { return request.body; }
    const MultipartForm* form() const { return request.form ? &*request.form : nullptr; }
    // The first value of a query parameter, if any.
    std::optional<std::string> query(std::string_view name) const;
    const std::string& param(const std::string& name) const { return params.at(name); }
    // A path id read as a number; a text that is no number gives 0, which no row has.
    int64_t id(const std::string& name = "id") const;

    template <class F>
    auto unlocked(F&& work) -> decltype(work()) {
        if (!lock_.owns_lock()) return work();
        lock_.unlock();
        struct Relock {
            std::unique_lock<std::mutex>& l;
            ~Relock() { l.lock(); }
        } relock{lock_};
        return work();
    }

private:
    std::unique_lock<std::mutex>& lock_;
};

}  // namespace tomewright
