#include "formats/format_parts.h"

#include <cstdio>
#include <new>

std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    if (n > 0 && !t->GetSamples())
        throw std::bad_alloc();
    return t;
}
