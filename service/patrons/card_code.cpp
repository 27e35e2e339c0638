// Library card codes: the Control Number signed with this installation's secret, so a QR code cannot
// be forged by typing a neighbour's number into a generator.
#include "service/patrons/card_code.h"

#include "service/core/crypto.h"
#include "service/core/values.h"

namespace tomewright {
namespace {

const char* const kForgedCard = "This library card QR is not valid. Please ask the librarian for a new card.";

}  // namespace

std::string CardCodes::cardSecret() {
    // Runs under the service lock, so two first uses cannot make two secrets.
    Json stored = db_->value("SELECT value FROM demo_meta WHERE key = 'card_secret'");
    // A stored non-empty secret is reused, so every card token signed earlier keeps verifying; a
    // missing value or an empty one makes a new secret.
    if (stored.is_string() && !stored.get_ref<const std::string&>().empty()) return stored.get<std::string>();
    const std::string secret = randomHex(32);
    // INSERT OR REPLACE also overwrites a row that held an empty value.
    db_->run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES ('card_secret', ?)", {secret});
    return secret;
}

std::string CardCodes::cardSignature(const std::string& number) {
    const std::string key = cardSecret();
    // The number is upper-cased before signing, so "ab-1" and "AB-1" get the same signature.
    const std::string message = upper(number);
    const std::string b64 = base64(hmacSha256(key, message));
    std::string signature;
    // The signature is the base64 HMAC without padding, with + and / swapped for - and _,
    // upper-cased and cut to 16 characters. It is upper-cased because numberFrom upper-cases the
    // whole scanned code before comparing.
    for (size_t i = 0; i < b64.size() && signature.size() < 16; ++i) {
        char c = b64[i];
        if (c == '=') break;
        if (c == '+') c = '-';
        if (c == '/') c = '_';
        signature += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return signature;
}

std::string CardCodes::cardToken(const std::string& number) { return upper(number) + "." + cardSignature(number); }

std::string CardCodes::numberFrom(const std::string& scanned, const std::string& fieldName) {
    const std::string code = upper(trim(scanned));
    const size_t dot = code.find('.');
    // With no dot the text is a typed number and is returned without a check. For example, "
    // ab12.xyz " becomes "AB12.XYZ", and "XYZ" is compared with the signature of "AB12".
    if (dot == std::string::npos) return code;
    std::string number = code.substr(0, dot);
    if (!sameSecret(code.substr(dot + 1), cardSignature(number))) throw ApiError::validation(fieldName, kForgedCard);
    return number;
}

std::string CardCodes::cardStatus(const Row& user) const {
    if (!flag(field(user, "is_active"))) return "inactive";
    const Json& until = field(user, "valid_until");
    // Only the first 10 characters are compared, as text, with today. A card whose last day is
    // today is still active, and an empty or non-string date never expires.
    if (until.is_string() && !until.get_ref<const std::string&>().empty() &&
        until.get_ref<const std::string&>().substr(0, 10) < calendar_.today())
        return "expired";
    return "active";
}

}  // namespace tomewright
