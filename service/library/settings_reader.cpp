/*
 * Reads a setting's stored value from demo_meta and falls back to the settings catalogue's
 * default.
 */
#include "service/library/settings_reader.h"

#include "service/core/values.h"
#include "service/settings/settings_catalogue.h"

namespace tomewright {
namespace {

std::string catalogueDefault(const std::string& key) {
    const SettingDefinition* definition = findSetting(key);
    return definition && definition->fallback ? definition->fallback : "";
}

}  // namespace

std::string settingText(Database& db, const std::string& key) {
    Json v = db.value("SELECT value FROM demo_meta WHERE key = ?", {key});
    if (v.is_null()) return catalogueDefault(key);
    // A stored value that is not text, such as a number, is turned into text.
    return v.is_string() ? v.get<std::string>() : text(v);
}

double settingNumber(Database& db, const std::string& key) {
    // A stored value that is not a number falls back to the catalogue's default, and a default
    // that is missing or not a number gives 0.
    if (auto n = parseNumber(settingText(db, key))) return *n;
    return parseNumber(catalogueDefault(key)).value_or(0);
}

}  // namespace tomewright
