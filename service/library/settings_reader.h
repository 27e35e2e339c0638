#pragma once
#include <string>

#include "service/store/database.h"

namespace tomewright {

// One of the library's settings: the stored value, else the default the settings catalogue gives
// for the key.
// The stored text (even when empty), else the catalogue's default ("" when it has none).
std::string settingText(Database& db, const std::string& key);
// The stored value read as a number, else the catalogue's default as a number, else 0.
double settingNumber(Database& db, const std::string& key);

}  // namespace tomewright
