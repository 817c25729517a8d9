/*
 * Gives a caller that loops over short transfers one bound for the whole: MsUntil turns its
 * deadline into milliseconds left, and WaitReady spends them in poll.
 */
#include "acquisition/io_util.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>

namespace instrument {

int MsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // The cap of 2^30 ms keeps the cast to int from overflowing.
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

bool WaitReady(int fd, short events, int ms) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, std::max(ms, 0));
        if (r > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

} // namespace instrument
