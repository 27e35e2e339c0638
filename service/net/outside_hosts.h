#pragma once
#include <string>

namespace tomewright {

// Addresses of the outside services; settings of each program (option or environment), so that
// tests can point them at a local fake.
struct OutsideHosts {
    std::string openLibrary = "https://openlibrary.org";
    std::string covers = "https://covers.openlibrary.org";
    std::string archive = "https://archive.org";
    std::string googleBooks = "https://www.googleapis.com";      // the volumes API (/books/v1/volumes)
    std::string googleBooksViewer = "https://books.google.com";  // the embedded viewer (/books?id=...)
    std::string downloads = "";
};

}  // namespace tomewright
