#pragma once
// Small pieces the SEG-2, AE and text formats share: a new trace whose samples were obtained, the lines
// and numbers of a text read whole.

#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class ByteSource;

// n zeroed samples (start values); throws bad_alloc when they cannot be obtained, which the readers
// turn into a failed read.
std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n);

// The whole source as text into out; false when it cannot be read.
bool ReadWholeText(const ByteSource& source, std::string& out);

// Lines of a text held whole, from a position on: the line end is not part of a line; CR LF counts as
// one line end (text mode), a lone CR stays in the line.
class TextLines {
public:
    TextLines(const std::string& text, std::size_t at) : text_(text), at_(at) {}
    // The next line; false at the end of the text.
    bool Next(std::string& line);
    std::size_t At() const { return at_; }
    void MoveTo(std::size_t at) { at_ = std::min(at, text_.size()); }
    std::size_t Left() const { return text_.size() - at_; }
    // The next blank-separated number (as fscanf "%f" reads it); false, the position kept, when none.
    bool Number(float& v);

private:
    const std::string& text_;
    std::size_t at_;
};
