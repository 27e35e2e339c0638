/*
 * Builds the library context; the outside client is made lazily and only once, even when several
 * threads ask for it at the same time.
 */
#include "service/library/library.h"

#include "service/net/outside_client.h"
#include "service/store/library_store.h"

namespace tomewright {

// Each thread starts unbound, so db() answers with the writer until a ReaderBinding sets this.
thread_local Library::Bound Library::bound_{nullptr, nullptr};

Library::Library(std::unique_ptr<Database> db, std::shared_ptr<const Clock> clock, OutsideHosts hosts, bool googleBooks,
                 std::string fileLinkBase)
    : db_(std::move(db)),
      clock_(std::move(clock)),
      calendar_(*clock_),
      hosts_(std::move(hosts)),
      googleBooks_(googleBooks),
      fileLinkBase_(std::move(fileLinkBase)),
      ebookFileReader_(db_->file(), store::kEbookFilesTable, store::kEbookFilesColumn) {}

Library::~Library() = default;

OutsideClient& Library::outside() {
    std::call_once(outsideMade_, [this] { outside_ = std::make_unique<OutsideClient>(); });
    return *outside_;
}

}  // namespace tomewright
