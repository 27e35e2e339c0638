#pragma once
// Accounts: signing in with a Control Number (or a card code), tokens, who is calling a route,
// and the user record, the one JSON shape of a user.
#include <cstdint>
#include <string>
#include <string_view>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

bool isStaffRole(std::string_view role);
// Librarians and the administrator.
bool isStaff(const Row& user);
// The users row of an id, or null.
Row userRow(Database& db, int64_t id);

class Accounts : public Area {
public:
    using Area::Area;

    // The user record; withLoanCount adds `active_loans_count` (also shown when the row carries it).
    Json userRecord(const Row& user, bool withLoanCount = false);
    // A new sign-in token for the user; only its digest is stored.
    std::string issueToken(int64_t userId, const std::string& deviceName);
    // Signs in the caller of a route that needs one and checks the route's access level; the
    // caller's row lands in ctx.user.
    void authorize(Context& ctx, Access access);

    Result login(Context& ctx);
    Result demoCards(Context& ctx);
    Result me(Context& ctx);
    Result logout(Context& ctx);

private:
    Row authenticate(const std::string& authorization);
};

void registerAccountsRoutes(Registry& registry);

}  // namespace tomewright
