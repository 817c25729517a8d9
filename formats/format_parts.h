#pragma once
// Small pieces the SEG-2, AE and text formats share: printf-style text of any length, and a new trace
// whose samples were obtained.

#include "wave/wave_trace.h"

#include <memory>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// n zeroed samples (start values); throws bad_alloc when they cannot be obtained, which the readers
// turn into a failed read.
std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n);
