#pragma once
// The reservation queue of printed books: reserving, the patron's own list, cancelling, the staff
// list, handing copies on to the next patron in line as they come free, the hold shelf's expiry
// and its notices; and the reservation record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class Reservations : public Area {
public:
    using Area::Area;

    // Copies of a book that no open loan and no ready hold (except exceptUserId's) takes.
    int64_t freeCopies(int64_t bookId, std::optional<int64_t> exceptUserId = std::nullopt);
    // Makes waiting reservations ready while free copies last; the rows it made ready, in queue
    // order. Joins the caller's transaction.
    std::vector<Row> promoteNext(int64_t bookId);
    // The end of the hold shelf time for a reservation made ready now.
    std::string pickupDeadline();
    // A reservations row with the book's title, author, cover_url, call_number, shelf_location
    // (null when the book is gone) and, for withPatron, `patron_name` and `patron_library_number`.
    Json reservationRecord(const Row& row, bool withPatron);
    // The "ready" notice of a reservation (sent once).
    void sendReadyNotice(const Row& reservation);

    // Upkeep: lapsed holds go and their copies pass on; ready holds get their notices.
    void expireHolds();
    void remindHolders();

    Result reserveBook(Context& ctx);
    Result myReservations(Context& ctx);
    Result cancelReservation(Context& ctx);
    Result reservations(Context& ctx);
};

void registerReservationRoutes(Registry& registry);

}  // namespace tomewright
