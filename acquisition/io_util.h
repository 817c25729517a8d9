#pragma once
// Small helpers of the instrument and acquisition code: waiting on a descriptor with a bound.

#include <chrono>
#include <cstdio>
#include <string>

namespace instrument {

// Milliseconds left until the deadline, at least 0.
int MsUntil(std::chrono::steady_clock::time_point deadline);
// Waits at most ms for the events (or a hang-up or error) on fd; false on time-out or failure.
bool WaitReady(int fd, short events, int ms);

} // namespace instrument
