#include "ui_files/ui_files.h"

namespace tomewright::ui {

// Replaced by the generated table of the built interface once the UI build is wired in.
std::optional<ServedFile> serve(std::string_view) { return std::nullopt; }

}  // namespace tomewright::ui
