#include "service/accounts/passwords.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "service/core/api_error.h"

namespace tomewright {
namespace {

// bcrypt reads at most 72 bytes; a longer new password would be cut short without a word.
constexpr size_t kMaxNewPasswordBytes = 72;
// Longer texts are no password of ours (libxcrypt refuses them) and are not hashed at all.
constexpr size_t kMaxCheckedPasswordBytes = 511;

// bcrypt is slow by design. At most two run at once, a few more may wait their turn, and beyond
// that a caller is told to come back, so a flood of sign-ins cannot tie up every thread.
class BcryptGate {
public:
    template <class F>
    auto run(F&& work) -> decltype(work()) {
        std::unique_lock lock(mutex_);
        if (running_ >= kRunning && waiting_ >= kWaiting)
            throw ApiError(503, "The library is busy. Please try again in a moment.");
        ++waiting_;
        turn_.wait(lock, [&] { return running_ < kRunning; });
        --waiting_;
        ++running_;
        lock.unlock();
        struct Leave {
            BcryptGate& gate;
            ~Leave() {
                std::lock_guard lock(gate.mutex_);
                --gate.running_;
                gate.turn_.notify_one();
            }
        } leave{*this};
        return work();
    }

private:
    static constexpr int kRunning = 2;
    static constexpr int kWaiting = 16;
    std::mutex mutex_;
    std::condition_variable turn_;
    int running_ = 0;
    int waiting_ = 0;
};

BcryptGate& bcryptGate() {
    static BcryptGate gate;
    return gate;
}

}  // namespace

std::optional<std::string> passwordProblem(const std::string& password) {
    if (password.find('\0') != std::string::npos) return std::string("The password may not contain a NUL character.");
    if (password.size() > kMaxNewPasswordBytes)
        return "The password may not be longer than " + std::to_string(kMaxNewPasswordBytes) + " bytes.";
    return std::nullopt;
}

bool verifyPassword(const std::string& password, const std::string& storedHash) {
    // The C library would stop at a NUL and take "secret\0anything" for "secret".
    if (password.find('\0') != std::string::npos || password.size() > kMaxCheckedPasswordBytes) return false;
    if (storedHash.size() < 7 || storedHash[0] != '$' || storedHash[1] != '2' ||
        (storedHash[2] != 'a' && storedHash[2] != 'b' && storedHash[2] != 'y') || storedHash[3] != '$')
        return false;
    const std::string result = bcryptGate().run([&]() -> std::string {
        auto data = std::make_unique<crypt_data>();
        const char* computed = crypt_r(password.c_str(), storedHash.c_str(), data.get());
        return computed && computed[0] != '*' ? computed : "";
    });
    if (result.empty()) return false;
    return result.size() == storedHash.size() && CRYPTO_memcmp(result.data(), storedHash.data(), result.size()) == 0;
}

std::string hashPassword(const std::string& password) {
    if (passwordProblem(password)) throw std::invalid_argument("The password cannot be hashed as it is.");
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2y$", 12, nullptr, 0, salt, sizeof salt))
        throw std::runtime_error("Could not make a password salt.");
    const std::string hashed = bcryptGate().run([&]() -> std::string {
        auto data = std::make_unique<crypt_data>();
        const char* made = crypt_r(password.c_str(), salt, data.get());
        return made && made[0] != '*' ? made : "";
    });
    if (hashed.empty()) throw std::runtime_error("Could not hash the password.");
    return hashed;
}

}  // namespace tomewright
