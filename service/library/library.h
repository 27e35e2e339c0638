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
#include "service/store/database.h"

namespace tomewright {

class OutsideClient;

struct ServiceOptions {
    std::filesystem::path dataDir;
    std::shared_ptr<const Clock> clock;  // the system clock when empty
    OutsideHosts hosts;                  // addresses of Open Library and the other outside services
};

class Library {
public:
    Library(std::unique_ptr<Database> db, std::shared_ptr<const Clock> clock, OutsideHosts hosts);
    ~Library();

    Database& db() { return *db_; }
    const Calendar& calendar() const { return calendar_; }
    const SettingsReader& settings() const { return settings_; }
    const OutsideHosts& hosts() const { return hosts_; }
    // Outside HTTP with the look-up cache of this service; nothing in it touches the store, so it
    // is used without the service lock.
    OutsideClient& outside();

private:
    std::unique_ptr<Database> db_;
    std::shared_ptr<const Clock> clock_;
    Calendar calendar_;
    SettingsReader settings_;
    OutsideHosts hosts_;
    std::once_flag outsideMade_;
    std::unique_ptr<OutsideClient> outside_;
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
