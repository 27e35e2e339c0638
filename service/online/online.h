#pragma once
// Online sources: searching Open Library (and, on a library server, Google Books) for titles that
// can be read here, importing one as a local e-book record, and adding it to the holdings.
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class OnlineSources : public Area {
public:
    using Area::Area;

    // The local row of an online title, imported first when there is none (or when an Open
    // Library row still lacks its page count). Waits on the network without the service lock;
    // two imports of one title at once end with one row.
    Row importEbook(Context& ctx, const std::string& source, const std::string& externalId);

    Result online(Context& ctx);
    Result openOnline(Context& ctx);
    Result addHolding(Context& ctx);
};

void registerOnlineRoutes(Registry& registry);

}  // namespace tomewright
