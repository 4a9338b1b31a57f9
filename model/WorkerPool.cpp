#include "model/WorkerPool.h"

#include <algorithm>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace veldo {

namespace {
// Room for what the program keeps open besides (its inputs, one per worker,
// and the standard streams).
constexpr std::size_t kReserve = 64;
} // namespace

std::size_t GroupFilesWithinOpenFileLimit() {
#if !defined(_WIN32)
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kGroupFiles;
    // A quarter of what is left, the rest for the pool's workers.
    const rlim_t left = limit.rlim_cur > kReserve ? (limit.rlim_cur - kReserve) / 4 : 1;
    return std::size_t(std::clamp<rlim_t>(left, 1, kGroupFiles));
#else
    return kGroupFiles;
#endif
}

unsigned JobsWithinOpenFileLimit(unsigned requested, std::size_t filesPerItem) {
    if (requested <= 1) return 1;
#if !defined(_WIN32)
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return requested;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return requested;
    // Besides what the program keeps open, each worker's share of the window
    // (the items it may have started, the one in hand among them) holds
    // files, and its input one more; so do the item being committed and the
    // group of committed items waiting for their commit.
    const rlim_t reserve = kReserve + rlim_t(GroupFilesWithinOpenFileLimit() + filesPerItem);
    const rlim_t perWorker = rlim_t(filesPerItem) * rlim_t(kAheadPerWorker) + 1;
    if (limit.rlim_cur <= reserve + perWorker) return 1;
    const rlim_t most = (limit.rlim_cur - reserve) / perWorker;
    return most < rlim_t(requested) ? unsigned(most) : requested;
#else
    (void)filesPerItem;
    return requested;
#endif
}

} // namespace veldo
