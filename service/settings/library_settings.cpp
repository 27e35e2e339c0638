// Reading the library's settings and the administrator's settings screen.
#include <regex>

#include "service/core/values.h"
#include "service/settings/settings.h"
#include "service/settings/settings_catalogue.h"

namespace tomewright {
namespace {

// A stored setting text as the settings list shows it.
Json typedValue(const Json& stored, SettingType type) {
    // A missing, non-text or empty stored value shows as null.
    if (!stored.is_string() || stored.get_ref<const std::string&>().empty()) return nullptr;
    const std::string& s = stored.get_ref<const std::string&>();
    if (type == SettingType::Integer || type == SettingType::Decimal) {
        // A stored number that does not parse shows as null, not as its raw text.
        auto n = parseNumber(s);
        return n ? numberValue(*n) : Json(nullptr);
    }
    return s;
}

// Accepts an optional leading minus followed by one or more digits. "", "-", "+3" and "1.5" are
// all refused, so an Integer setting takes only whole numbers whatever `parseNumber` would make of
// the text.
bool isWholeText(const std::string& s) {
    size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Checks one new value; returns the refusal text, or nothing when it is allowed.
std::optional<std::string> refusal(const SettingDefinition& setting, const std::string& value) {
    const std::string notAllowed = std::string("Check “") + setting.label + "”: that value isn't allowed.";
    switch (setting.type) {
        case SettingType::Integer: {
            if (!isWholeText(value)) return notAllowed;
            auto n = parseNumber(value);
            // The bounds are inclusive. For `loan_days` (1 to 90), "90" passes and "91" or "0" is
            // refused.
            if (!n || *n < setting.min || *n > setting.max) return notAllowed;
            return std::nullopt;
        }
        case SettingType::Decimal: {
            // Decimal values skip the whole-number check, so `fine_per_day` accepts "2.5" within 0
            // to 1000.
            auto n = parseNumber(value);
            if (!n || *n < setting.min || *n > setting.max) return notAllowed;
            return std::nullopt;
        }
        case SettingType::Time: {
            // A 24-hour HH:MM with two-digit fields: "08:00" and "23:59" pass, while "8:00" and
            // "24:00" are refused.
            static const std::regex time("([01][0-9]|2[0-3]):[0-5][0-9]");
            if (!std::regex_match(value, time)) return std::string("Enter the reminder time like 08:00.");
            return std::nullopt;
        }
        case SettingType::Text: {
            // Only the control number prefix has its own rule: one to eight ASCII letters. Other
            // Text settings fall through to a length limit.
            if (std::string(setting.key) == "library_number_prefix") {
                static const std::regex prefix("[A-Za-z]{1,8}");
                if (!std::regex_match(value, prefix))
                    return std::string("Use letters only for the Control Number prefix, e.g. VELM.");
                return std::nullopt;
            }
            // The limit is measured with `characterCount`: 5 for the currency symbol and 120 for
            // every other Text setting. The min and max fields are not used for Text.
            size_t limit = std::string(setting.key) == "currency_symbol" ? 5 : 120;
            if (characterCount(value) > limit) return notAllowed;
            return std::nullopt;
        }
    }
    // Reached only for a type value outside the four enumerators.
    return notAllowed;
}

}  // namespace

// Material types and their groups are fixed literals here, while numbers and texts come from the
// stored settings. Open Library is always reported as a source, and Google only as
// `lib_.googleBooks()` says.
Result LibrarySettings::config(Context&) {
    Json materialTypes = Json::object();
    materialTypes["eBooks"] = Json::array({"General", "Fiction", "Children's", "Filipiniana"});
    materialTypes["Local Archive"] = Json::array({"Local History", "Ordinances", "Clippings"});
    return Json{
        {"library_name", settingText("library_name")},
        {"library_location", settingText("library_location")},
        {"library_number_prefix", settingText("library_number_prefix")},
        {"loan_days", numberValue(setting("loan_days"))},
        {"card_valid_months", numberValue(setting("card_valid_months"))},
        {"ebook_loan_days", numberValue(setting("ebook_loan_days"))},
        {"max_ebook_loans", numberValue(setting("max_ebook_loans"))},
        {"fine_per_day", numberValue(setting("fine_per_day"))},
        {"max_unpaid_fine", numberValue(setting("max_unpaid_fine"))},
        {"currency_symbol", settingText("currency_symbol")},
        {"material_types", std::move(materialTypes)},
        {"all_material_types", allMaterialTypes()},
        {"tablet_only_types", tabletOnlyTypes()},
        {"patron_categories", patronCategories()},
        {"sources", {{"openlibrary", true}, {"google", lib_.googleBooks()}}},
    };
}

// For each catalogue entry, reads the current value and a "default."-prefixed row. That row holds
// the value from before the first admin override. When the row is missing, the setting is not
// overridden and its default shows as the current value.
Json LibrarySettings::settingsList() {
    Json list = Json::array();
    for (const auto& setting : settingsCatalogue()) {
        Json current = db_->value("SELECT value FROM demo_meta WHERE key = ?", {setting.key});
        Json saved = db_->value("SELECT value FROM demo_meta WHERE key = ?", {std::string("default.") + setting.key});
        Json value = typedValue(current, setting.type);
        list.push_back(Json{{"key", setting.key},
                            {"label", setting.label},
                            {"group", setting.group},
                            {"type", settingTypeName(setting.type)},
                            {"hint", setting.hint},
                            {"value", value},
                            {"default", saved.is_null() ? value : typedValue(saved, setting.type)},
                            {"overridden", !saved.is_null()}});
    }
    return list;
}

Result LibrarySettings::adminSettings(Context&) { return Json{{"data", settingsList()}}; }

// Works in two phases. Every entry is validated before anything is written, then all writes run in
// one transaction, so a request changes either every listed setting or none.
Result LibrarySettings::saveAdminSettings(Context& ctx) {
    const Json& values = field(ctx.body(), "values");
    if (!values.is_object()) throw ApiError::validation("values", "The values field is required.");

    // Check every entry first: one bad value refuses the whole request.
    std::vector<std::pair<const SettingDefinition*, std::optional<std::string>>> changes;
    for (const auto& [key, raw] : values.items()) {
        const SettingDefinition* setting = findSetting(key);
        // Keys not in the catalogue are skipped without an error.
        if (!setting) continue;
        std::string value = text(raw);
        // An empty value means "back to the default" and skips validation.
        if (value.empty()) {
            changes.emplace_back(setting, std::nullopt);
            continue;
        }
        // The first refused entry throws with a field path like "values.loan_days", before any
        // write has happened.
        if (auto why = refusal(*setting, value)) throw ApiError::validation("values." + key, *why);
        changes.emplace_back(setting, value);
    }

    // Worked example: `loan_days` holds "7" and the admin saves "14", so "default.loan_days"
    // becomes "7" and `loan_days` becomes "14". Saving "21" leaves the default at "7". Saving ""
    // restores "7" and deletes the default row.
    db_->transaction([&] {
        for (const auto& [setting, value] : changes) {
            const std::string key = setting->key;
            const std::string defaultKey = "default." + key;
            Json saved = db_->value("SELECT value FROM demo_meta WHERE key = ?", {defaultKey});
            if (!value) {
                // Never overridden, so there is nothing to restore.
                if (saved.is_null()) continue;
                db_->run(
                    "INSERT INTO demo_meta (key, value) VALUES (?, ?) "
                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                    {key, saved});
                db_->run("DELETE FROM demo_meta WHERE key = ?", {defaultKey});
                continue;
            }
            // Only the first override records the previous value, so later saves never replace the
            // remembered default. With no current row, an empty string is recorded, which
            // `typedValue` later shows as null.
            if (saved.is_null()) {
                Json current = db_->value("SELECT value FROM demo_meta WHERE key = ?", {key});
                db_->run("INSERT INTO demo_meta (key, value) VALUES (?, ?)",
                         {defaultKey, current.is_null() ? Json("") : current});
            }
            db_->run(
                "INSERT INTO demo_meta (key, value) VALUES (?, ?) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                {key, *value});
        }
    });
    // Answers with the freshly read list, so the screen shows the values and override flags as
    // stored.
    return Json{{"data", settingsList()}, {"message", "Settings saved."}};
}

}  // namespace tomewright
