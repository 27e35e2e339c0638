#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tomewright {

enum class SettingType { Text, Integer, Decimal, Time };

struct SettingDefinition {
    const char* key;
    const char* label;
    const char* group;
    SettingType type;
    const char* hint;
    double min;
    double max;
    const char* fallback;  // nullptr when the setting has none
};

// The library's settings in the order the settings screen shows them.
const std::vector<SettingDefinition>& settingsCatalogue();
const SettingDefinition* findSetting(const std::string& key);
const char* settingTypeName(SettingType type);

// Shared vocabularies that travel with the configuration.
const std::vector<std::string>& allMaterialTypes();
const std::vector<std::string>& tabletOnlyTypes();
const std::vector<std::string>& patronCategories();

}  // namespace tomewright
