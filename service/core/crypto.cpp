/*
 * Thin wrappers over OpenSSL that return digests, MACs, random bytes and encodings as std::string
 * values. sha256Hex and randomHex pass raw bytes through hexText, while hmacSha256 returns raw
 * bytes. No function keeps state between calls.
 */
#include "service/core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tomewright {

// Each byte becomes two digits, high nibble first, so byte 0xA7 gives "a7" and the output is
// exactly twice the input length.
std::string hexText(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string randomBytes(size_t count) {
    std::string bytes(count, '\0');
    // RAND_bytes reports success only with 1; on any other result the buffer is never returned.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("No secure random source is available.");
    return bytes;
}

std::string randomHex(size_t count) { return hexText(randomBytes(count)); }

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    return hexText(std::string_view(reinterpret_cast<const char*>(digest), len));
}

std::string hmacSha256(std::string_view key, std::string_view message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &len);
    return std::string(reinterpret_cast<const char*>(mac), len);
}

std::string base64(std::string_view bytes) {
    // EVP_EncodeBlock writes 4 characters per 3-byte group plus a terminating NUL, so 5 input
    // bytes need 4*((5+2)/3)+1 = 9 characters; the resize to the returned length drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int len =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(len));
    return out;
}

bool sameSecret(std::string_view a, std::string_view b) {
    // The length test runs first because CRYPTO_memcmp compares equal-length buffers; only the
    // content comparison takes time independent of where the texts differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tomewright
