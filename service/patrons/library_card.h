#pragma once
// The library card: the borrowing gate every loan passes, the card answer, renewal and photo.
#include <cstdint>
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class LibraryCard : public Area {
public:
    using Area::Area;

    // Refuses (on `field`) a borrower with unpaid fines above the ceiling, or an inactive or
    // expired card.
    void ensureCardCanBorrow(const Row& user, const std::string& field);
    // Months a new or renewed card is valid.
    int64_t cardMonths();
    Json cardAnswer(const Row& user);

    Result card(Context& ctx);
    Result renewCard(Context& ctx);
    Result setCardPhoto(Context& ctx);
    Result removeCardPhoto(Context& ctx);

private:
    Row patronRow(int64_t id);  // 404 when there is none
};

}  // namespace tomewright
