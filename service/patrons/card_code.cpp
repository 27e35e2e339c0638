// Library card codes: the Control Number signed with this installation's secret, so a QR code cannot
// be forged by typing a neighbour's number into a generator.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "service/core/values.h"
#include "service/router/local_backend.h"

namespace tomewright {
namespace {

const char* const kForgedCard = "This library card QR is not valid. Please ask the librarian for a new card.";

// Constant-time comparison: the signature is a secret-derived value.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string LocalBackend::cardSecret() {
    // Runs under the service lock, so two first uses cannot make two secrets.
    Json stored = db_->value("SELECT value FROM demo_meta WHERE key = 'card_secret'");
    if (stored.is_string() && !stored.get_ref<const std::string&>().empty()) return stored.get<std::string>();
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No secure random source is available.");
    static const char* hex = "0123456789abcdef";
    std::string secret;
    for (unsigned char b : bytes) {
        secret += hex[b >> 4];
        secret += hex[b & 15];
    }
    db_->run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES ('card_secret', ?)", {secret});
    return secret;
}

std::string LocalBackend::cardSignature(const std::string& number) {
    const std::string key = cardSecret();
    const std::string message = upper(number);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &macLen);
    unsigned char b64[64];
    int len = EVP_EncodeBlock(b64, mac, static_cast<int>(macLen));
    std::string signature;
    for (int i = 0; i < len && signature.size() < 16; ++i) {
        char c = static_cast<char>(b64[i]);
        if (c == '=') break;
        if (c == '+') c = '-';
        if (c == '/') c = '_';
        signature += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return signature;
}

std::string LocalBackend::cardToken(const std::string& number) { return upper(number) + "." + cardSignature(number); }

std::string LocalBackend::numberFrom(const std::string& scanned, const std::string& fieldName) {
    const std::string code = upper(trim(scanned));
    const size_t dot = code.find('.');
    if (dot == std::string::npos) return code;
    std::string number = code.substr(0, dot);
    if (!sameText(code.substr(dot + 1), cardSignature(number))) throw ApiError::validation(fieldName, kForgedCard);
    return number;
}

std::string LocalBackend::cardStatus(const Row& user) const {
    if (!flag(field(user, "is_active"))) return "inactive";
    const Json& until = field(user, "valid_until");
    if (until.is_string() && !until.get_ref<const std::string&>().empty() &&
        until.get_ref<const std::string&>().substr(0, 10) < calendar_.today())
        return "expired";
    return "active";
}

}  // namespace tomewright
