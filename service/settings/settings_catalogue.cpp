/*
 * Builds each fixed table once as a function-local static and returns it by reference, so the
 * references and `findSetting`'s pointers stay valid for the life of the program. The catalogue's
 * order is the order `settingsList` shows. `findSetting` and `settingTypeName` give the lookups
 * that validation and the settings list depend on.
 */
#include "service/settings/settings_catalogue.h"

namespace tomewright {

const std::vector<SettingDefinition>& settingsCatalogue() {
    using T = SettingType;
    // Fields run in the order key, label, group, type, hint, min, max, fallback. Text and Time
    // entries carry 0 and 0 as bounds because `refusal` checks bounds only for Integer and
    // Decimal. `notify_time` has no fallback (nullptr).
    static const std::vector<SettingDefinition> catalogue = {
        {"library_name", "Library name", "Library", T::Text, "Shown in the app, on library cards and on reports.", 0, 0,
         "Vellamar Municipal Library"},
        {"library_location", "Town and province", "Library", T::Text,
         "Printed under the library name on library cards.", 0, 0, "Vellamar, Orvanda"},
        {"library_number_prefix", "Control number prefix", "Library", T::Text,
         "New Control Numbers look like VELM2026-00001.", 0, 0, "VELM"},
        {"card_valid_months", "Card valid for (months)", "Library", T::Integer, "For new and renewed library cards.", 1,
         120, "12"},
        {"loan_days", "Loan period (days)", "Print books", T::Integer, "How long a print book can be borrowed.", 1, 90,
         "7"},
        {"max_reservations", "Reservations per patron", "Print books", T::Integer,
         "Active reservations one patron can have.", 0, 20, "3"},
        {"reservation_pickup_days", "Hold shelf (days)", "Print books", T::Integer,
         "Days a reserved copy waits before going to the next patron.", 1, 30, "3"},
        {"fine_per_day", "Fine per day", "Fines", T::Decimal, "Charged for each day a print book is late.", 0, 1000,
         "5"},
        {"max_unpaid_fine", "Borrowing blocked above", "Fines", T::Decimal,
         "Patrons with more unpaid fines than this can't borrow.", 0, 100000, "100"},
        {"currency_symbol", "Currency symbol", "Fines", T::Text, "Shown before amounts.", 0, 0, "₱"},
        {"ebook_loan_days", "eBook loan period (days)", "eBooks", T::Integer,
         "Default for lent eBooks; each title can set its own.", 1, 60, "7"},
        {"max_ebook_loans", "eBooks per patron", "eBooks", T::Integer, "eBooks one patron can borrow at the same time.",
         0, 20, "3"},
        {"ebook_claim_hours", "Waitlist claim time (hours)", "eBooks", T::Integer,
         "How long a returned copy is held for the next patron.", 1, 336, "48"},
        {"notify_time", "Reminder time", "Reminders", T::Time, "When the daily due-date reminders are sent.", 0, 0,
         nullptr},
        {"overdue_reminder_days", "Overdue reminder every (days)", "Reminders", T::Integer,
         "How often overdue reminders repeat.", 1, 30, "3"},
    };
    return catalogue;
}

// A linear search comparing the key against each entry's C string. An unknown key gives nullptr,
// which `saveAdminSettings` treats as "skip".
const SettingDefinition* findSetting(const std::string& key) {
    for (const auto& setting : settingsCatalogue())
        if (key == setting.key) return &setting;
    return nullptr;
}

// The `default` branch answers "text" for `SettingType::Text` and for any value outside the
// enumerators.
const char* settingTypeName(SettingType type) {
    switch (type) {
        case SettingType::Integer: return "integer";
        case SettingType::Decimal: return "decimal";
        case SettingType::Time: return "time";
        default: return "text";
    }
}

// These seven names are the four eBooks types followed by the three Local Archive types that
// `config` lists separately as literals. Nothing in code ties the two lists together.
const std::vector<std::string>& allMaterialTypes() {
    static const std::vector<std::string> types = {"General",       "Fiction",    "Children's", "Filipiniana",
                                                   "Local History", "Ordinances", "Clippings"};
    return types;
}

// The same three names as `config`'s "Local Archive" group.
const std::vector<std::string>& tabletOnlyTypes() {
    static const std::vector<std::string> types = {"Local History", "Ordinances", "Clippings"};
    return types;
}

const std::vector<std::string>& patronCategories() {
    static const std::vector<std::string> categories = {"Student", "Resident", "Senior Citizen", "Teacher", "Other"};
    return categories;
}

}  // namespace tomewright
