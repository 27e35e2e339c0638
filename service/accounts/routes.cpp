/*
 * Binds the account routes to Accounts handlers: login and the demo card list are public, while me
 * and logout need a signed-in user.
 */
#include "service/accounts/accounts.h"

namespace tomewright {

void registerAccountsRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("POST", "/login", Access::Public, by(&Accounts::login));
    r.add("GET", "/demo-cards", Access::Public, by(&Accounts::demoCards));
    r.add("GET", "/me", Access::User, by(&Accounts::me));
    r.add("POST", "/logout", Access::User, by(&Accounts::logout));
}

}  // namespace tomewright
