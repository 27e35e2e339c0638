#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui_files/ui_files.h"

namespace tomewright::ui {

// One file of a packed table: its path from the root of the interface ("/index.html"), where its
// Brotli stream sits in the table's blob, and its size once decompressed.
struct PackedFile {
    const char* path;
    std::uint64_t offset;
    std::uint64_t compressedSize;
    std::uint64_t size;
};

// A table generated at build time by pack_ui: files sorted by path, and one blob holding every
// compressed file back to back.
struct PackedTable {
    const PackedFile* files;
    std::size_t count;
    const unsigned char* blob;
};

// The media type answered for a path, chosen by its extension.
std::string contentTypeFor(std::string_view path);

// The stored file at exactly this path, decompressed; empty when the table has none.
std::optional<ServedFile> lookup(const PackedTable& table, std::string_view path);

// The lookup with the single-page fallback order of `serve`.
std::optional<ServedFile> serveFrom(const PackedTable& table, std::string_view requestPath);

}  // namespace tomewright::ui
