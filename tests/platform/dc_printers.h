/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup, so they have to stay in
 * the namespace of the types they print.
 */
#pragma once
// Readable test output for the drawing surface's value types.

#include "platform/dc.h"

#include <ostream>

namespace platform {
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const Size& s, std::ostream* os) {
    *os << s.cx << " x " << s.cy;
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "[" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "]";
}
// The stream goes back to decimal after the colour; otherwise the hex setting would stay on for
// whatever is printed next.
inline void PrintTo(const Pen& p, std::ostream* os) {
    *os << "Pen{style " << static_cast<int>(p.style) << ", width " << p.width << ", colour 0x" << std::hex
        << p.color << std::dec << "}";
}
} // namespace platform
