#include "assets/demo/demo_database.h"

#include <cstddef>

// Defined in demo_database_image.S around the embedded file.
extern "C" const char tomewright_demo_db_begin[];
extern "C" const char tomewright_demo_db_end[];

namespace tomewright {

std::string_view demoDatabaseImage() {
    return {tomewright_demo_db_begin, static_cast<std::size_t>(tomewright_demo_db_end - tomewright_demo_db_begin)};
}

}  // namespace tomewright
