#pragma once
// The pixel size an image file declares in its header (JPEG, PNG, GIF, WebP), enough to tell a
// page image from an error page or a placeholder without decoding it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tomewright {

struct ImageSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// nullopt when the bytes are no image of these kinds or are cut off before the size.
std::optional<ImageSize> imageSize(std::string_view bytes);

}  // namespace tomewright
