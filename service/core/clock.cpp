/*
 * StartedClock reports its start time plus steady-clock time elapsed since construction, so host
 * wall-clock changes never shift it.
 */
#include "service/core/clock.h"

namespace tomewright {

StartedClock::StartedClock(TimePoint start) : start_(start), startedAt_(std::chrono::steady_clock::now()) {}

TimePoint StartedClock::now() const {
    auto elapsed = std::chrono::steady_clock::now() - startedAt_;
    return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed);
}

}  // namespace tomewright
