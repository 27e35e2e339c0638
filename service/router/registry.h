#pragma once
// What an area registers with: its routes and its upkeep passes.
#include "service/router/router.h"
#include "service/router/upkeep.h"

namespace tomewright {

struct Registry {
    Router& routes;
    Upkeep& upkeep;
};

// A handler that builds the area object over the request's library and calls one of its
// methods: route("GET", "/books", Access::User, by(&Catalogue::books)).
template <class AreaT>
Handler by(Result (AreaT::*method)(Context&)) {
    return [method](Context& ctx) {
        AreaT area(ctx.lib);
        return (area.*method)(ctx);
    };
}

}  // namespace tomewright
