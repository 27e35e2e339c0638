#pragma once
// Slows down password guessing: after a few failed sign-ins from one address, or against one
// staff account, each further try must wait a growing while (at most a few minutes, so the
// rightful user is never locked out for long). Kept in memory for the life of the service.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tomewright {

class SignInThrottle {
public:
    static constexpr int kFreeFailures = 5;
    static constexpr long long kForgetAfterMs = 15 * 60 * 1000;
    static constexpr long long kMaxAddressWaitSeconds = 300;
    static constexpr long long kMaxAccountWaitSeconds = 60;

    // Seconds until `key` may try again (0: now).
    long long waitSeconds(const std::string& key, long long nowMs, long long maxWaitSeconds);
    void failed(const std::string& key, long long nowMs);
    void succeeded(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        long long lastFailureMs = 0;
    };
    void forgetOld(long long nowMs);

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tomewright
