#pragma once
// The row window of the column analyses.

#include <algorithm>

// first >= last means every row of a column of count rows; the window is then kept within the column.
// True when it holds at least two rows (a sampling step, a spread).
inline bool ClampRowWindow(int count, int& first, int& last) {
    if (first >= last) {
        first = 0;
        last = count - 1;
    }
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    return last - first + 1 >= 2;
}
