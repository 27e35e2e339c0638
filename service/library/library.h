#pragma once
// The context every area works in: the store, the service clock, the library's settings and the
// client for outside services. Areas are small classes over it (see Area below), made afresh for
// each request, and use each other through their own headers.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "service/core/clock.h"
#include "service/core/api_error.h"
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

    Database& db() { return *db_; }
    const Calendar& calendar() const { return calendar_; }
    const SettingsReader& settings() const { return settings_; }
    const OutsideHosts& hosts() const { return hosts_; }
    bool googleBooks() const { return googleBooks_; }
    const std::string& fileLinkBase() const { return fileLinkBase_; }
    // Outside HTTP with the look-up cache of this service; nothing in it touches the store, so it
    // is used without the service lock.
    OutsideClient& outside();
    // Byte ranges of stored e-book files on a connection of their own; used without the service lock.
    BlobReader& ebookFileReader() { return ebookFileReader_; }

private:
    std::unique_ptr<Database> db_;
    std::shared_ptr<const Clock> clock_;
    Calendar calendar_;
    SettingsReader settings_;
    OutsideHosts hosts_;
    bool googleBooks_;
    std::string fileLinkBase_;
    std::once_flag outsideMade_;
    std::unique_ptr<OutsideClient> outside_;
    BlobReader ebookFileReader_;  // declared after db_, so it closes first
};

// Base of every area class: short names for what handlers use on each line.
class Area {
public:
    explicit Area(Library& lib) : lib_(lib), db_(&lib.db()), calendar_(lib.calendar()) {}

protected:
    double setting(const std::string& key) const { return lib_.settings().number(key); }
    std::string settingText(const std::string& key) const { return lib_.settings().text(key); }

    Library& lib_;
    Database* db_;
    const Calendar& calendar_;
};

}  // namespace tomewright
