#pragma once
// Upkeep: passes that run before a request at most once a minute (expiring holds and e-book
// loans, sending reminders). Areas add their own passes.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tomewright {

class Library;

// Expiry passes run before reminder passes, so that a reminder never names a hold that has just
// lapsed; within a stage, passes run in the order they were added.
enum class UpkeepStage { Expiry, Reminders };

class Upkeep {
public:
    static constexpr long long kIntervalMs = 60'000;
    using Pass = std::function<void(Library&)>;

    void add(UpkeepStage stage, std::string name, Pass pass);
    // Whether a round is due; cheap, and safe beside a running round.
    bool due(long long nowMs) const;
    // Runs a round when none has run yet or a minute has gone by since the last one (the caller
    // holds the write lock). A failing pass is logged ("Local maintenance failed") and the passes
    // after it wait for the next round.
    void runIfDue(Library& lib, long long nowMs);

private:
    struct Entry {
        UpkeepStage stage;
        std::string name;
        Pass pass;
    };
    std::vector<Entry> passes_;
    std::atomic<long long> lastRunMs_{0};
    std::atomic<bool> ran_{false};
};

}  // namespace tomewright
