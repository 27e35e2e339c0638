// The fuzz build embeds no interface: the built-in copy has no files.
#include "ui_files/ui_files.h"

namespace tomewright::ui {
std::optional<ServedFile> serve(std::string_view) { return std::nullopt; }
}  // namespace tomewright::ui
