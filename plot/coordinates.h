#pragma once
// Logical coordinates from computed values: truncation toward zero that never overflows an int.

#include <algorithm>
#include <cmath>

// Values beyond +-2e9 (far off any page) are pinned there; NaN gives 0.
inline int PinnedCoordinate(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

// The whole int range: a value beyond it gives the nearer end, NaN gives 0.
inline int SaturatedTrunc(double v) {
    if (!(v > -2147483648.0))
        return v != v ? 0 : -2147483647 - 1;
    if (!(v < 2147483647.0))
        return 2147483647;
    return static_cast<int>(v);
}
