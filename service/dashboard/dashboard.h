#pragma once
// The staff dashboard: figures about the collection, circulation, readers, reservations and fines,
// the most read e-books of the month, e-book holdings by material type and the oldest overdue
// loans. Computed from the store on every request; nothing is kept between requests.
#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class Dashboard : public Area {
public:
    using Area::Area;

    // Material types of the e-book holdings with their number of titles, largest first.
    Json holdingsByType();
    // The tiles; `material_types` is the number of groups in `byType`.
    Json tiles(const Json& byType);
    // E-book records (with `reads_count`) of the most read e-books since the month start, at most
    // 6, none unread.
    Json mostReadThisMonth();
    // Loan records of the open print loans due before today, oldest due date first, at most 10.
    Json oldestOverdue();

    Result dashboard(Context& ctx);
};

void registerDashboardRoutes(Registry& registry);

}  // namespace tomewright
