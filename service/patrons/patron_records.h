#pragma once
// Patron records: the list, the detail with loans, fines and card, registration with generated
// Control Numbers, editing and deletion, and who may manage whom. Staff accounts are rows of the
// same table and are kept here too, by the administrator only.
#include <string>

#include "service/library/library.h"
#include "service/router/registry.h"

namespace tomewright {

class PatronRecords : public Area {
public:
    using Area::Area;

    // The next free generated Control Number: prefix, year, "-", five digits.
    std::string nextLibraryNumber();

    Result patrons(Context& ctx);
    Result patron(Context& ctx);
    Result createPatron(Context& ctx);
    Result updatePatron(Context& ctx);
    Result deletePatron(Context& ctx);

    struct PatronFields {
        Json columns = Json::object();  // column -> value to write
        std::string password;           // a new password to hash, or empty
    };

private:
    // Staff accounts (and staff roles) are the administrator's alone.
    void ensureCanManage(const Row& actor, const Row& target, const std::string& role);
    PatronFields patronFields(const Json& body, const Row& existing, bool editingSelf);
    template <class Check>
    PatronFields checkedWithPassword(Context& ctx, const Check& check);
};

void registerPatronRoutes(Registry& registry);

}  // namespace tomewright
