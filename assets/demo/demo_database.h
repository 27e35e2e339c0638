#pragma once
#include <string_view>

namespace tomewright {

// The demo database (a SQLite file image) compiled into the programs.
std::string_view demoDatabaseImage();

}  // namespace tomewright
