#pragma once
// Small pieces the SEG-2, AE and text formats share: a new trace whose samples were obtained.

#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// n zeroed samples (start values); throws bad_alloc when they cannot be obtained, which the readers
// turn into a failed read.
std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n);

