#pragma once
// The library service: every route of the library protocol over one store. The desktop window
// runs it in-process, tomewright-server puts it behind HTTP, and tests call it directly.
//
// Writes (and the upkeep round) take turns on one connection under one lock. Reads (GET routes)
// run at the same time on connections of their own, which WAL allows, so a long search never
// holds up the desk.
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/ebooks/ebook_files.h"
#include "service/library/library.h"
#include "service/router/request.h"
#include "service/router/router.h"
#include "service/router/upkeep.h"

namespace tomewright {

class LibraryService {
public:
    // Opens (or seeds) the store in options.dataDir and builds the service on it.
    static std::unique_ptr<LibraryService> open(ServiceOptions options);

    // Answers a request; refusals come back as their status and body, any other failure as 500
    // with a generic message and an incident id (the detail goes to the log). Safe to call from
    // several threads.
    Answer respond(const Request& request);
    // The same, but refusals and failures are raised.
    Answer handle(const Request& request);
    // Follows a signed e-book file link: `path` is below the service root (/files/ebooks/12),
    // `query` its decoded query, `rangeHeader` the request's Range header ("" when none). The
    // answer's `read` does not take the service lock, so a front may stream a large file to a
    // slow reader without holding up other requests. Safe from several threads; the service must
    // outlive the answer's `read`.
    FileAnswer serveEbookFile(std::string_view path, const Query& query, std::string_view rangeHeader);

    Library& library() { return *library_; }
    Database& db() { return library_->db(); }
    bool freshlySeeded() const { return freshlySeeded_; }
    const Router& router() const { return router_; }
    // Adds a pass at the end of the upkeep round (tests and tools; areas register their own).
    void addUpkeepPass(std::string name, std::function<void()> pass);

private:
    LibraryService(std::unique_ptr<Library> library, bool freshlySeeded);
    Answer dispatch(const Request& request, const Router::Match& match, std::unique_lock<std::mutex>& lock);
    Answer read(const Request& request, const Router::Match& match);

    // Idle reader connections, handed out one per reading request.
    std::unique_ptr<Database> takeReader();
    void returnReader(std::unique_ptr<Database> reader);

    std::unique_ptr<Library> library_;
    bool freshlySeeded_;
    std::mutex mutex_;  // the write lock: every write and the upkeep round
    std::mutex readersMutex_;
    std::condition_variable readerFreed_;
    std::vector<std::unique_ptr<Database>> idleReaders_;
    // Reads that may run at once: one core fewer than the machine has, so that a burst of long
    // searches never takes the CPU the desk's writes need.
    int readSlots_;
    Router router_;
    Upkeep upkeep_;
};

}  // namespace tomewright
