/*
 * Counts failed sign-ins per key in a map guarded by a mutex. failed records the count and the
 * time of the last failure. waitSeconds turns each failure beyond the free ones into a doubling
 * wait from that time. succeeded drops the key. Entries idle for 15 minutes are forgotten when
 * looked up, and swept once the map passes 10,000 keys.
 */
#include "service/accounts/sign_in_throttle.h"

#include <algorithm>

namespace tomewright {

long long SignInThrottle::waitSeconds(const std::string& key, long long nowMs, long long maxWaitSeconds) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.failures < kFreeFailures) return 0;
    if (nowMs - it->second.lastFailureMs >= kForgetAfterMs) {
        entries_.erase(it);
        return 0;
    }
    // 1 s after the fifth failure, then 2, 4, 8 ... up to the cap.
    const int extra = std::min(it->second.failures - kFreeFailures, 20);
    // Seven failures give extra 2, so a 4 s wait, up to the cap. extra stops at 20, which keeps
    // the shift small.
    const long long waitMs = std::min(1LL << extra, maxWaitSeconds) * 1000;
    const long long leftMs = it->second.lastFailureMs + waitMs - nowMs;
    return leftMs > 0 ? (leftMs + 999) / 1000 : 0;
}

void SignInThrottle::failed(const std::string& key, long long nowMs) {
    std::lock_guard lock(mutex_);
    if (entries_.size() > 10'000) forgetOld(nowMs);
    Entry& entry = entries_[key];
    if (nowMs - entry.lastFailureMs >= kForgetAfterMs) entry.failures = 0;
    ++entry.failures;
    entry.lastFailureMs = nowMs;
}

void SignInThrottle::succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

void SignInThrottle::forgetOld(long long nowMs) {
    for (auto it = entries_.begin(); it != entries_.end();)
        it = nowMs - it->second.lastFailureMs >= kForgetAfterMs ? entries_.erase(it) : std::next(it);
}

}  // namespace tomewright
