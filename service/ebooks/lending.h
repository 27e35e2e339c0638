#pragma once
// E-book lending: licences, who may read, the patron's lending status, borrowing and returning,
// the waitlist with its offers, the upkeep that ends loans and lapsed offers, and the lending
// notices.
#include <cstdint>
#include <optional>
#include <vector>

#include "service/library/library.h"

namespace tomewright {

class EbookLending : public Area {
public:
    using Area::Area;

    // Staff, anyone for a title that needs no loan, or a patron with the title on loan.
    bool canRead(const Row& user, const Row& ebook);
    // Licences free now: total − open loans − live offers of other patrons than `patron` (every
    // live offer when no patron is given), never below 0.
    int64_t availableLicenses(const Row& ebook, std::optional<int64_t> patron = std::nullopt);
    // The title's own loan period, else the library's.
    int64_t loanDays(const Row& ebook);
    Json lendingStatus(const Row& user, const Row& ebook);
    // A waitlist entry as its own patron sees it: `rank` (0 while it holds a live offer) and
    // `offer_expires_at`.
    Json waitlistPlace(const Row& entry);

    // Offers the free licences of a title to the first waiting patrons, each with a notice; the
    // users offered. Joins the caller's transaction.
    std::vector<int64_t> offerNext(int64_t ebookId);
    // Upkeep: loans past their end and lapsed offers end, and their licences are offered on.
    void expireLoansAndOffers();
    // Upkeep: loans ending tomorrow are announced; live offers get their notice (sent once).
    void remindReaders();

    Result borrowEbook(Context& ctx);
    Result returnEbook(Context& ctx);
    Result joinWaitlist(Context& ctx);
    Result leaveWaitlist(Context& ctx);

private:
    void ensureCanLend(const Row& user, const Row& ebook);
    int64_t waitRank(int64_t ebookId, int64_t position);
    void sendOfferNotice(int64_t entryId);
    Json answer(const std::string& message, const Context& ctx, int64_t ebookId);
};

}  // namespace tomewright
