// tomewright-server: the library service over HTTP, for several desks and for browsers.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "server/ebook_file_reply.h"
#include "server/http_front.h"
#include "server/report_export.h"
#include "service/core/dates.h"
#include "service/library_service.h"

namespace {

const char* const kUsage =
    "Usage: tomewright-server [--host ADDRESS] [--port PORT] [--data DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"]\n"
    "                         [--ui DIR] [--openlibrary-url URL] [--covers-url URL] [--archive-url URL]\n"
    "                         [--google-books-url URL] [--downloads-url URL] [--tls-cert FILE --tls-key FILE]\n";

std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "tomewright";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/tomewright";
    return "tomewright-data";
}

// Every connection is a descriptor; the soft limit is often far below what the system allows.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void fromEnvironment(std::string& target, const char* name) {
    if (const char* v = std::getenv(name); v && *v) target = v;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tomewright;
    ServerOptions server;
    ServiceOptions backend;
    backend.dataDir = defaultDataDir();
    fromEnvironment(backend.hosts.openLibrary, "TOMEWRIGHT_OPENLIBRARY_URL");
    fromEnvironment(backend.hosts.covers, "TOMEWRIGHT_COVERS_URL");
    fromEnvironment(backend.hosts.archive, "TOMEWRIGHT_ARCHIVE_URL");
    fromEnvironment(backend.hosts.googleBooks, "TOMEWRIGHT_GOOGLE_BOOKS_URL");
    // Google Books titles are searched and imported only where an address for it is configured.
    backend.googleBooks = std::getenv("TOMEWRIGHT_GOOGLE_BOOKS_URL") && *std::getenv("TOMEWRIGHT_GOOGLE_BOOKS_URL");
    fromEnvironment(backend.hosts.downloads, "TOMEWRIGHT_DOWNLOADS_URL");

    std::string tlsCert, tlsKey;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= argc) {
            std::cerr << "Missing value for " << arg << "\n" << kUsage;
            return 2;
        }
        std::string value = argv[++i];
        if (arg == "--host")
            server.host = value;
        else if (arg == "--port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535) {
                std::cerr << "Not a port number: " << value << "\n";
                return 2;
            }
            server.port = static_cast<int>(port);
        } else if (arg == "--data")
            backend.dataDir = value;
        else if (arg == "--ui")
            server.uiDir = std::filesystem::path(value);
        else if (arg == "--tls-cert")
            tlsCert = value;
        else if (arg == "--tls-key")
            tlsKey = value;
        else if (arg == "--clock") {
            auto start = parseLocalTimestamp(value);
            if (!start || value.size() != 19) {
                std::cerr << "The clock must look like \"2026-11-05 10:00:00\"; got: " << value << "\n";
                return 2;
            }
            backend.clock = std::make_shared<StartedClock>(*start);
        } else if (arg == "--openlibrary-url")
            backend.hosts.openLibrary = value;
        else if (arg == "--covers-url")
            backend.hosts.covers = value;
        else if (arg == "--archive-url")
            backend.hosts.archive = value;
        else if (arg == "--google-books-url") {
            backend.hosts.googleBooks = value;
            backend.googleBooks = true;
        } else if (arg == "--downloads-url")
            backend.hosts.downloads = value;
        else {
            std::cerr << "Unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }

    if (tlsCert.empty() != tlsKey.empty()) {
        std::cerr << "HTTPS needs both --tls-cert and --tls-key\n";
        return 2;
    }
    if (!tlsCert.empty()) server.tls = TlsFiles{tlsCert, tlsKey};
    server.dataDir = backend.dataDir;
    backend.fileLinkBase = kServerFileLinkBase;
    raiseDescriptorLimit();
    // A closed pipe or socket is an error to handle where it happens, never a reason to die: the
    // standard output may be a pipe its reader has long closed.
    std::signal(SIGPIPE, SIG_IGN);

    // Termination signals are taken by one thread with sigwait, which may safely stop the server.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<LibraryService> service;
    try {
        service = LibraryService::open(backend);
    } catch (const std::exception& e) {
        std::cerr << "tomewright-server: cannot open the library database in " << backend.dataDir << ": " << e.what()
                  << "\n";
        return 1;
    }

    // Report files are made here, on the library server, from the service's report answers; e-book
    // files are streamed from the store.
    server.files = [&service](const Request& request) {
        if (auto file = ebookFileReply(*service, request)) return file;
        return reportExportReply(*service, request);
    };
    HttpFront http([&service](const Request& request) { return service->respond(request); }, server);
    try {
        server.port = http.bind();
    } catch (const std::exception& e) {
        std::cerr << "tomewright-server: " << e.what() << "\n";
        return 1;
    }

    std::thread waiter([&http, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        http.stop();
    });
    std::cout << "Tomewright library server on " << http.scheme() << "://" << server.host << ":" << server.port
              << "/ (data in " << backend.dataDir.string() << ")" << std::endl;
    http.run();
    // run ended by a signal; if it ended another way, wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    service.reset();  // closes the database cleanly (checkpoint)
    std::cout << "Tomewright library server stopped." << std::endl;
    return 0;
}
