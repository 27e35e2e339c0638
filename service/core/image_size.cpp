/*
 * Reads width and height from fixed header fields of JPEG, PNG, GIF and WebP files without
 * decoding pixels. imageSize picks the format by its leading signature, then reads big- or
 * little-endian fields at fixed offsets. JPEG is the exception: its size sits in a frame segment
 * that jpegSize finds by hopping from one segment to the next by their stored lengths.
 */
#include "service/core/image_size.h"

namespace tomewright {
namespace {

// These readers do no bounds checks; each caller tests the buffer length before reading.
uint32_t be16(std::string_view b, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}
uint32_t be32(std::string_view b, size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
uint32_t le16(std::string_view b, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) | static_cast<unsigned char>(b[at]);
}
uint32_t le24(std::string_view b, size_t at) {
    return le16(b, at) | (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16);
}

// The walk starts at offset 2, past the two signature bytes imageSize already matched, and needs
// four bytes for each marker and its length.
std::optional<ImageSize> jpegSize(std::string_view b) {
    // Walk the marker segments up to the first start-of-frame, which carries the size.
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, which is why the step below is 2
        // + length and lengths under 2 are refused.
        const uint32_t length = be16(b, at + 2);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            // Height sits before width in the frame header, at offsets 5 and 7 from the marker's
            // first byte.
            return ImageSize{be16(b, at + 7), be16(b, at + 5)};
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame header
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImageSize> imageSize(std::string_view b) {
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8)
        return jpegSize(b);
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) && b.substr(12, 4) == "IHDR")
        return ImageSize{be32(b, 16), be32(b, 20)};
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        return ImageSize{le16(b, 6), le16(b, 8)};
    if (b.size() >= 30 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") {
        const std::string_view chunk = b.substr(12, 4);
        // These fields store the size minus one in 24 bits: bytes 1F 03 00 read as 799, giving
        // 800.
        if (chunk == "VP8X") return ImageSize{le24(b, 24) + 1, le24(b, 27) + 1};
        if (chunk == "VP8 ") return ImageSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
        if (chunk == "VP8L" && b.size() >= 25) {
            // The packed 32-bit value holds width minus one in its low 14 bits and height minus
            // one in the next 14.
            const uint32_t bits = le16(b, 21) | (le16(b, 23) << 16);
            return ImageSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
        }
    }
    return std::nullopt;
}

}  // namespace tomewright
