/*
 * Wires the reservation area into the service: four routes, three for signed-in users and the
 * staff list for librarians, each building a Reservations over the request's library, plus two
 * upkeep passes.
 */
#include "service/reservations/reservations.h"

namespace tomewright {

void registerReservationRoutes(Registry& registry) {
    Router& r = registry.routes;
    r.add("POST", "/books/:id/reserve", Access::User, by(&Reservations::reserveBook));
    r.add("GET", "/my-reservations", Access::User, by(&Reservations::myReservations));
    r.add("POST", "/reservations/:id/cancel", Access::User, by(&Reservations::cancelReservation));
    r.add("GET", "/reservations", Access::Librarian, by(&Reservations::reservations));
    // Upkeep passes are handed the library directly and build their own Reservations on each run.
    registry.upkeep.add(UpkeepStage::Expiry, "reservation hold expiry",
                        [](Library& lib) { Reservations(lib).expireHolds(); });
    registry.upkeep.add(UpkeepStage::Reminders, "hold reminders",
                        [](Library& lib) { Reservations(lib).remindHolders(); });
}

}  // namespace tomewright
