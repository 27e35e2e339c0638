#pragma once
#include <string>

#include "service/store/database.h"

namespace tomewright {

// Reads one of the library's settings: the stored value, else the default the settings
// catalogue gives for the key.
class SettingsReader {
public:
    explicit SettingsReader(Database& db) : db_(db) {}
    // The stored text (even when empty), else the catalogue's default ("" when it has none).
    std::string text(const std::string& key) const;
    // The stored value read as a number, else the catalogue's default as a number, else 0.
    double number(const std::string& key) const;

private:
    Database& db_;
};

}  // namespace tomewright
