#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace tomewright {

class LibraryService;

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8000;
    std::optional<std::filesystem::path> uiDir;  // serve the UI from this folder instead of the built-in copy
};

// Puts the library service behind HTTP: the protocol under /api, /healthz, /assets/config.json and the
// user interface's files for every other path.
void mountRoutes(httplib::Server& server, LibraryService& backend, const ServerOptions& options);

// Largest request body accepted (uploads included).
constexpr size_t kMaxBodyBytes = 100 * 1024 * 1024;

}  // namespace tomewright
