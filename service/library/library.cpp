#include "service/library/library.h"

#include "service/net/outside_client.h"

namespace tomewright {

thread_local Library::Bound Library::bound_{nullptr, nullptr};

Library::Library(std::unique_ptr<Database> db, std::shared_ptr<const Clock> clock, OutsideHosts hosts)
    : db_(std::move(db)), clock_(std::move(clock)), calendar_(*clock_), hosts_(std::move(hosts)) {}

Library::~Library() = default;

OutsideClient& Library::outside() {
    std::call_once(outsideMade_, [this] { outside_ = std::make_unique<OutsideClient>(); });
    return *outside_;
}

}  // namespace tomewright
