// Builds the service from its areas. Each area registers its own routes and upkeep passes; this
// file only lists the areas.
#include "service/library_service.h"

#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "assets/demo/demo_database.h"
#include "service/accounts/accounts.h"
#include "service/catalogue/catalogue.h"
#include "service/circulation/desk.h"
#include "service/core/crypto.h"
#include "service/dashboard/dashboard.h"
#include "service/ebooks/ebooks.h"
#include "service/home/home.h"
#include "service/notices/notices.h"
#include "service/online/online.h"
#include "service/patrons/patron_records.h"
#include "service/reading/reading.h"
#include "service/reports/reports.h"
#include "service/reservations/reservations.h"
#include "service/router/percent_decode.h"
#include "service/settings/settings.h"
#include "service/store/library_store.h"

namespace tomewright {

std::unique_ptr<LibraryService> LibraryService::open(ServiceOptions options) {
    if (!options.clock) options.clock = std::make_shared<SystemClock>();
    store::OpenedStore opened = store::open(options.dataDir, demoDatabaseImage(), *options.clock);
    auto library = std::make_unique<Library>(std::move(opened.db), options.clock, options.hosts, options.googleBooks,
                                             options.fileLinkBase);
    return std::unique_ptr<LibraryService>(new LibraryService(std::move(library), opened.freshlySeeded));
}

LibraryService::LibraryService(std::unique_ptr<Library> library, bool freshlySeeded)
    : library_(std::move(library)),
      freshlySeeded_(freshlySeeded),
      readSlots_(std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1)) {
    Registry registry{router_, upkeep_};
    registerAccountsRoutes(registry);
    registerSettingsRoutes(registry);
    registerNoticeRoutes(registry);
    registerPatronRoutes(registry);
    registerCatalogueRoutes(registry);
    // Before reservations: within a stage upkeep passes run in the order added, and e-book loans
    // and lapsed offers end before the hold shelf is cleared.
    registerEbookRoutes(registry);
    registerOnlineRoutes(registry);
    registerReadingRoutes(registry);
    registerReservationRoutes(registry);
    registerCirculationRoutes(registry);
    registerHomeRoutes(registry);
    registerDashboardRoutes(registry);
    registerReportRoutes(registry);
}

void LibraryService::addUpkeepPass(std::string name, std::function<void()> pass) {
    std::lock_guard lock(mutex_);
    upkeep_.add(UpkeepStage::Reminders, std::move(name), [pass = std::move(pass)](Library&) { pass(); });
}

Answer LibraryService::handle(const Request& request) {
    if (upkeep_.due(library_->calendar().millis())) {
        std::lock_guard lock(mutex_);
        upkeep_.runIfDue(*library_, library_->calendar().millis());
    }
    Router::Match match = router_.find(request.method, request.path);
    if (!match.route) throw ApiError::notFound();
    if (match.route->readsOnly) {
        try {
            return read(request, match);
        } catch (const SqlError& e) {
            // A read that turns out to need a write (a secret made on first use) runs again as a
            // writer; the reader wrote nothing.
            if (e.code() != SQLITE_READONLY) throw;
        }
    }
    std::unique_lock lock(mutex_);
    return dispatch(request, match, lock);
}

Answer LibraryService::read(const Request& request, const Router::Match& match) {
    std::unique_ptr<Database> reader = takeReader();
    struct Return {
        LibraryService& service;
        std::unique_ptr<Database>& reader;
        ~Return() { service.returnReader(std::move(reader)); }
    } giveBack{*this, reader};
    Library::ReaderBinding binding(*library_, *reader);
    std::unique_lock<std::mutex> noLock;
    // One snapshot for the whole answer, so a page and its total agree.
    reader->exec("BEGIN");
    try {
        Answer answer = dispatch(request, match, noLock);
        reader->exec("COMMIT");
        return answer;
    } catch (...) {
        try {
            reader->exec("ROLLBACK");
        } catch (const SqlError&) {
        }
        throw;
    }
}

Answer LibraryService::dispatch(const Request& request, const Router::Match& match,
                                std::unique_lock<std::mutex>& lock) {
    Context ctx(request, lock, *library_);
    for (size_t i = 0; i < match.route->names.size(); ++i) {
        try {
            ctx.params[match.route->names[i]] = percentDecode(match.values[i]);
        } catch (const std::runtime_error&) {
            throw ApiError(400, "The address is malformed.");
        }
    }
    Accounts(*library_).authorize(ctx, match.route->access);
    Result result = match.route->handler(ctx);
    return {result.created ? 201 : 200, std::move(result.body), {}};
}

std::unique_ptr<Database> LibraryService::takeReader() {
    {
        std::unique_lock lock(readersMutex_);
        readerFreed_.wait(lock, [this] { return readSlots_ > 0; });
        --readSlots_;
        if (!idleReaders_.empty()) {
            std::unique_ptr<Database> reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return reader;
        }
    }
    try {
        return Database::openReader(library_->db().file());
    } catch (...) {
        returnReader(nullptr);
        throw;
    }
}

void LibraryService::returnReader(std::unique_ptr<Database> reader) {
    {
        std::lock_guard lock(readersMutex_);
        ++readSlots_;
        // A reader left mid-transaction is not reused.
        if (reader && !reader->inTransaction()) idleReaders_.push_back(std::move(reader));
    }
    readerFreed_.notify_one();
}

FileAnswer LibraryService::serveEbookFile(std::string_view path, const Query& query, std::string_view rangeHeader) {
    FileAnswer answer;
    try {
        std::lock_guard lock(mutex_);
        answer = EbookFiles(*library_).answerLink(path, query, rangeHeader);
    } catch (const std::exception& e) {
        const std::string incident = randomHex(4);
        std::cerr << "Local API error " << incident << ": file link " << path << ": " << e.what() << std::endl;
        answer = FileAnswer{};
        answer.status = 500;
        answer.headers = {{"Content-Type", "application/json"}};
        answer.body = Json{{"message", "Something went wrong. Incident " + incident + "."}};
        return answer;
    }
    if (answer.status == 200 || answer.status == 206) {
        // Pieces are read on the file reader's own connection and lock: a front may stream a large
        // file to a slow reader while other requests go on.
        answer.read = [&reader = library_->ebookFileReader(), id = answer.ebookId, size = answer.fileSize,
                       offset = answer.offset, length = answer.length](int64_t at, char* out, size_t n) -> size_t {
            if (at < 0 || at >= length) return 0;
            const size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), length - at));
            try {
                return reader.read(id, size, offset + at, out, wanted);
            } catch (const std::exception& e) {
                // Headers are out by now: the front can only end the transfer short, so no bytes.
                std::cerr << "Local API error: reading e-book file " << id << ": " << e.what() << std::endl;
                return 0;
            }
        };
    }
    return answer;
}

Answer LibraryService::respond(const Request& request) {
    try {
        return handle(request);
    } catch (const ApiError& e) {
        return {e.status(), e.body(), e.headers()};
    } catch (const std::exception& e) {
        // The detail (SQL text, paths) stays in the log; the caller gets an id to quote.
        const std::string incident = randomHex(4);
        std::cerr << "Local API error " << incident << ": " << request.method << " " << request.path << ": " << e.what()
                  << std::endl;
        return {500, Json{{"message", "Something went wrong. Incident " + incident + "."}}, {}};
    }
}

}  // namespace tomewright
