#include "model/WorkerPool.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace veldo {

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
    // Room for what the program keeps open besides (its inputs, one per
    // worker, and the standard streams); each worker's items in the window
    // and the one in hand hold files, as does the one being committed.
    constexpr rlim_t kReserve = 64;
    const rlim_t perWorker = rlim_t(filesPerItem + 1) * rlim_t(kAheadPerWorker + 1);
    if (limit.rlim_cur <= kReserve + perWorker) return 1;
    const rlim_t most = (limit.rlim_cur - kReserve) / perWorker;
    return most < rlim_t(requested) ? unsigned(most) : requested;
#else
    (void)filesPerItem;
    return requested;
#endif
}

} // namespace veldo
