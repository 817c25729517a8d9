#pragma once
// Small pieces the SEG-2, AE and text formats share: printf-style text of any length, and a new trace
// whose samples were obtained.

#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// n zeroed samples (start values); throws bad_alloc when they cannot be obtained, which the readers
// turn into a failed read.
std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n);

// A text file read line by line, closed with its handle.
struct TextFileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using TextFileHandle = std::unique_ptr<std::FILE, TextFileCloser>;
// One line without its line end ("\n" or "\r\n"), at most maxKept characters kept (the rest of the
// line is passed over); false at the end of the file.
bool ReadTextLine(std::FILE* file, std::string& line, std::size_t maxKept = SIZE_MAX);
