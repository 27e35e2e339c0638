/*
 * Keeps the passes sorted by stage, and `runIfDue` walks them in that order. The time is stamped
 * before the passes run, so a round that throws still waits a full interval before the next try.
 */
#include "service/router/upkeep.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace tomewright {

void Upkeep::add(UpkeepStage stage, std::string name, Pass pass) {
    // The first entry of a later stage marks the insertion point, so a new pass lands after every
    // pass already in its own stage.
    auto after = std::find_if(passes_.begin(), passes_.end(), [&](const Entry& e) { return e.stage > stage; });
    passes_.insert(after, Entry{stage, std::move(name), std::move(pass)});
}

bool Upkeep::due(long long nowMs) const { return !ran_ || nowMs - lastRunMs_ >= kIntervalMs; }

void Upkeep::runIfDue(Library& lib, long long nowMs) {
    if (!due(nowMs)) return;
    ran_ = true;
    lastRunMs_ = nowMs;
    for (const Entry& entry : passes_) {
        try {
            entry.pass(lib);
        } catch (const std::exception& e) {
            std::cerr << "Local maintenance failed: " << entry.name << ": " << e.what() << std::endl;
            return;
        }
    }
}

}  // namespace tomewright
