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

std::string SettingsReader::text(const std::string& key) const {
    Json v = db_.value("SELECT value FROM demo_meta WHERE key = ?", {key});
    if (v.is_null()) return catalogueDefault(key);
    return v.is_string() ? v.get<std::string>() : tomewright::text(v);
}

double SettingsReader::number(const std::string& key) const {
    if (auto n = parseNumber(text(key))) return *n;
    return parseNumber(catalogueDefault(key)).value_or(0);
}

}  // namespace tomewright
