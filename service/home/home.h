#pragma once
// The patron home answer: what the signed-in user was reading, saved and borrowed, what is new in
// the collection and what is most read this month, with the counts of the greeting line.
#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class Home : public Area {
public:
    using Area::Area;

    Result home(Context& ctx);

private:
    Json recent(int64_t userId);
    Json saved(int64_t userId);
    Json openLoans(int64_t userId);
    Json newInCollection();
    Json popularHoldings();
};

void registerHomeRoutes(Registry& registry);

}  // namespace tomewright
