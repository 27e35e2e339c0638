#pragma once
// The context every area works in: the store, the service clock, the library's settings and the
// client for outside services. Areas are small classes over it (see Area below), made afresh for
// each request, and use each other through their own headers. Read-only requests run on
// connections of their own: while one is bound to a thread (ReaderBinding), db() on that thread
// answers it instead of the writer.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "service/core/api_error.h"
#include "service/core/clock.h"
#include "service/core/dates.h"
#include "service/library/settings_reader.h"
#include "service/net/outside_hosts.h"
#include "service/router/context.h"
#include "service/store/blob_reader.h"
#include "service/store/database.h"

namespace tomewright {

class OutsideClient;

struct ServiceOptions {
    std::filesystem::path dataDir;
    std::shared_ptr<const Clock> clock;  // the system clock when empty
    OutsideHosts hosts;                  // addresses of Open Library and the other outside services
    // Google Books titles are searched and imported only where this is set: a library server given
    // a Google Books address. Off by default, so the desktop answers as a local service does.
    bool googleBooks = false;
    // Put before the path of signed e-book file links (/files/ebooks/12?...): "app://local" in the
    // desktop window; a server puts the address its files are served under (its API root).
    std::string fileLinkBase;
};

class Library {
public:
    Library(std::unique_ptr<Database> db, std::shared_ptr<const Clock> clock, OutsideHosts hosts,
            bool googleBooks = false, std::string fileLinkBase = "");
    ~Library();

    Database& db() { return bound_.library == this ? *bound_.db : *db_; }
    const Calendar& calendar() const { return calendar_; }
    const OutsideHosts& hosts() const { return hosts_; }
    bool googleBooks() const { return googleBooks_; }
    const std::string& fileLinkBase() const { return fileLinkBase_; }
    // Outside HTTP with the look-up cache of this service; nothing in it touches the store, so it
    // is used without the service lock.
    OutsideClient& outside();
    // State an area keeps between requests (one T per service, made on first use). T must be
    // default-constructible and do its own locking, since reads may run on several threads.
    template <class T>
    T& state() {
        std::lock_guard lock(stateMutex_);
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<void>(std::make_shared<T>());
        return *static_cast<T*>(slot.get());
    }

    // Binds a reader connection to the current thread for a scope.
    class ReaderBinding {
    public:
        ReaderBinding(Library& library, Database& reader) { bound_ = Bound{&library, &reader}; }
        ~ReaderBinding() { bound_ = Bound{nullptr, nullptr}; }
        ReaderBinding(const ReaderBinding&) = delete;
        ReaderBinding& operator=(const ReaderBinding&) = delete;
    };
    // Byte ranges of stored e-book files on a connection of their own; used without the service lock.
    BlobReader& ebookFileReader() { return ebookFileReader_; }

private:
    struct Bound {
        const Library* library;
        Database* db;
    };
    static thread_local Bound bound_;

    std::unique_ptr<Database> db_;
    std::shared_ptr<const Clock> clock_;
    Calendar calendar_;
    OutsideHosts hosts_;
    bool googleBooks_;
    std::string fileLinkBase_;
    std::once_flag outsideMade_;
    std::unique_ptr<OutsideClient> outside_;
    std::mutex stateMutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    BlobReader ebookFileReader_;  // declared after db_, so it closes first
};

// Base of every area class: short names for what handlers use on each line.
class Area {
public:
    explicit Area(Library& lib) : lib_(lib), db_(&lib.db()), calendar_(lib.calendar()) {}

protected:
    double setting(const std::string& key) const { return settingNumber(*db_, key); }
    std::string settingText(const std::string& key) const { return tomewright::settingText(*db_, key); }

    Library& lib_;
    Database* db_;
    const Calendar& calendar_;
};

}  // namespace tomewright
