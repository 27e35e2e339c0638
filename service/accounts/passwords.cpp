#include "service/accounts/passwords.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <memory>
#include <stdexcept>

namespace tomewright {

bool verifyPassword(const std::string& password, const std::string& storedHash) {
    if (storedHash.size() < 7 || storedHash[0] != '$' || storedHash[1] != '2' ||
        (storedHash[2] != 'a' && storedHash[2] != 'b' && storedHash[2] != 'y') || storedHash[3] != '$')
        return false;
    auto data = std::make_unique<crypt_data>();
    const char* computed = crypt_r(password.c_str(), storedHash.c_str(), data.get());
    if (!computed || computed[0] == '*') return false;
    std::string result(computed);
    return result.size() == storedHash.size() && CRYPTO_memcmp(result.data(), storedHash.data(), result.size()) == 0;
}

std::string hashPassword(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2y$", 12, nullptr, 0, salt, sizeof salt))
        throw std::runtime_error("Could not make a password salt.");
    auto data = std::make_unique<crypt_data>();
    const char* hashed = crypt_r(password.c_str(), salt, data.get());
    if (!hashed || hashed[0] == '*') throw std::runtime_error("Could not hash the password.");
    return hashed;
}

}  // namespace tomewright
