// The session's analyses that several panes share: spectra, filter, wavelet, animation step,
// semblance, the three-component split and the exports over a series of records.
#include "session/record_session.h"

#include "core/fft.h"
#include "core/save_file.h"
#include "formats/ae_record.h"
#include "formats/seg2.h"
#include "formats/text_wave.h"
#include "platform/input_wait.h"
#include "platform/prompt.h"
#include "platform/status.h"
#include "wave/butterworth.h"
#include "wave/record_edit.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The event number after "AE#=" in the record's comments; fallback when there is none.
int CommentEventNumber(const FileHeader& h, int fallback) {
    const std::string comments = HeaderText(h.COMMENTS);
    const std::size_t at = comments.find("AE#=");
    // The 4 skips "AE#=" itself. atoi stops at the first character that is not a digit, so
    // "AE#=000123 x" gives 123; a marker with no digits after it gives 0, not the fallback.
    return at == std::string::npos ? fallback : std::atoi(comments.c_str() + at + 4);
}

// Zero padding makes names sort in event order: 42 becomes "000042". Numbers of more than six
// digits are written in full, and the buffer holds any 32-bit value.
std::string Numbered(const std::string& prefix, int n, const char* ending) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", n);
    return prefix + digits + ending;
}

double Distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

// Computes the spectra of the selected and the compare trace over the same stretch of 4 * m
// samples, with m values each. An m of 0 lets the shown window choose the length. The early
// returns leave the earlier spectra in place.
void RecordSession::ComputeSpectra(int m, int windowKind, int normalise) {
    const QZ_WaveTrace* selected = GetSelectedTrace();
    if (!selected || selected->GetSampleCount() <= 0 || !selected->GetSamples())
        return;
    const WaveDisplay* display = GetDisplay();
    std::int64_t first = display->firstSample;
    if (m == 0) {
        // Finds the largest m, doubling from 32, whose four segments fit the shown window. For
        // 1000 samples the loop stops at 256 (1024 is too many) and the halving gives 128, which
        // needs 512. A window under 128 samples ends at 16.
        m = 32;
        while (4 * static_cast<std::int64_t>(m) <= display->sampleCount)
            m *= 2;
        m /= 2;
    }
    spectrumWindowKind_ = windowKind;
    const std::int64_t count = selected->GetSampleCount();
    // A stretch running past the end is moved back: with 1000 samples, a start of 700 and m = 128
    // it begins at 488. If the whole trace is too short, it begins at 0 and m is halved once, so
    // 300 samples bring 128 down to 64.
    if (first + 4 * static_cast<std::int64_t>(m) > count) {
        first = count - 4 * static_cast<std::int64_t>(m);
        if (first < 0) {
            first = 0;
            m /= 2;
        }
    }
    // Catches a negative length from the caller and the 0 left when a length of 1 is halved.
    if (m <= 0)
        return;
    // The start and length kept are those really used, after any move or halving.
    spectrumFirstSample_ = static_cast<int>(first);
    spectrumSegmentLength_ = m;
    // A trace shorter than the segments is read as zeros past its end.
    auto spectrum = [&](const QZ_WaveTrace* t, std::vector<float>& out) {
        // A missing trace leaves its output vector as it was; this also covers a compare trace
        // number that finds no trace.
        if (!t || !t->GetSamples())
            return;
        std::vector<float> data(4 * static_cast<std::size_t>(m), 0.0f);
        const std::int64_t have = t->GetSampleCount();
        const auto factor = static_cast<float>(t->GetDescale());
        for (std::size_t k = 0; k < data.size(); ++k)
            if (first + static_cast<std::int64_t>(k) < have)
                data[k] = t->GetSample(first + static_cast<std::int64_t>(k)) * factor;
        std::vector<float> p(m, 0.0f);
        QZ_FFT::Spectrum(data.data(), p.data(), m, 1, 0, windowKind, normalise);
        out = std::move(p);
    };
    spectrum(selected, selectedSpectrum_);
    spectrum(GetTrace(compareTrace_), compareSpectrum_);
}

// Only prepares the filter; no samples change here. The selected trace's interval turns the four
// frequencies into cycles per sample: 50 at an interval of 0.001 becomes 0.05. p5 and p6 are
// passed on unscaled.
void RecordSession::DesignFilter(int type, float f1, float f2, float f3, float f4, float p5, float p6) {
    const QZ_WaveTrace* t = GetSelectedTrace();
    if (GetTraceCount() <= 0 || !t)
        return;
    const auto dt = static_cast<float>(t->GetSampleInterval());
    filter_->Design(type, f1 * dt, f2 * dt, f3 * dt, f4 * dt, p5, p6);
}

void RecordSession::ComputeWavelet() {
    // The old wavelet is released before the new one is made, so the two never take up memory
    // together.
    wavelet_.reset();
    wavelet_ = CreateWavelet(waveletSettings_);
    const QZ_WaveTrace* t = GetSelectedTrace();
    if (!wavelet_ || !t || !t->GetSamples())
        return;
    const WaveDisplay* display = GetDisplay();
    // The shown window, as far as the trace reaches.
    const std::int64_t first = std::clamp<std::int64_t>(display->firstSample, 0, t->GetSampleCount());
    // Since first is already held within the trace, the upper bound here cannot be negative, as
    // std::clamp requires. With 1000 samples, a window of 300 from 900 gives 100.
    const std::int64_t count = std::clamp<std::int64_t>(display->sampleCount, 0, t->GetSampleCount() - first);
    const auto gain = static_cast<float>(t->GetDescale() * display->ampZoom * 0.001);
    wavelet_->SetInput(t->GetSamples() + first, static_cast<int>(count),
                       static_cast<float>(t->GetSampleInterval()), gain);
    wavelet_->Transform();
}

// Moves one animation setting: direction 0 goes to the start, 1 forward, 2 to the end and -1 back.
// The kind selects which setting moves, and other directions change nothing.
void RecordSession::StepAnimation(int direction) {
    MotionSettings& s = motionSettings_;
    const WaveDisplay* display = GetDisplay();
    const int shown = display ? static_cast<int>(display->sampleCount) : 0;
    // One step setting serves both units: a step of 10 moves the window by 10 samples or turns an
    // angle by 2 degrees.
    const float angle = static_cast<float>(s.step) * 0.2f;
    switch (s.animationKind) {
    case 0:
        // With 1000 samples shown and a length of 200 the last position is 799. A step of 50 from
        // 780 would reach 830, so it starts again at 0. Stepping back stops at 0 and does not
        // wrap.
        if (direction == 0)
            s.position = 0;
        else if (direction == 1)
            s.position = s.position + s.step > shown - s.length - 1 ? 0 : s.position + s.step;
        else if (direction == 2)
            s.position = shown - s.length - 1;
        else if (direction == -1)
            s.position = std::max(0, s.position - s.step);
        break;
    case 1:
        // On a full circle start and end are the same direction, so both give 0.
        if (direction == 0 || direction == 2) {
            s.azimuth = 0.0f;
        } else if (direction == 1) {
            s.azimuth += angle;
            // Wrapping keeps the overshoot: 359 plus 2 gives 1, which keeps the turning even.
            // Exactly 360 is left as it is.
            if (s.azimuth > 360.0f)
                s.azimuth -= 360.0f;
        } else if (direction == -1) {
            s.azimuth -= angle;
            if (s.azimuth < -360.0f)
                s.azimuth += 360.0f;
        }
        break;
    case 2:
        if (direction == 0) {
            s.dip = 0.0f;
        } else if (direction == 2) {
            s.dip = 90.0f;
        } else if (direction == 1) {
            s.dip += angle;
            // The dip jumps to the opposite limit and drops the overshoot: 89 plus 2 gives -90,
            // not -89.
            if (s.dip > 90.0f)
                s.dip = -90.0f;
        } else if (direction == -1) {
            s.dip -= angle;
            if (s.dip < -90.0f)
                s.dip = 90.0f;
        }
        break;
    case 3:
        // Here the dip follows from the azimuth, and only forward steps act. The dip is 90 at
        // azimuth 0, falls to about 0 at 150 and is back near 90 at 300. The azimuth runs past 360
        // on purpose, so that the swing continues over several turns before both start again.
        if (direction == 1) {
            s.azimuth += angle;
            if (s.azimuth > 1080.0f)
                s.azimuth = 0.0f;
            const float swing = std::fabs(std::sin(s.azimuth * 0.6f * 0.017477f));
            s.dip = (1.0f - std::pow(swing, 5.0f / 3.0f)) * 90.0f;
        }
        break;
    default:
        break;
    }
}

// For each slowness and time step, compares the energy of the summed channels with the energy of
// the single ones along the matching delays. Each slowness becomes one trace of out. Returns 1
// when out is filled, and 0 when the arguments do not fit or out cannot be sized.
int RecordSession::SemblanceScan(int first, int last, float step, float maximum, float minimum,
                                 float timeStep, float window, QZ_WaveData* out, int scattered) const {
    const int traces = GetTraceCount();
    // Channels are one-based: channel 0 would read trace -1.
    if (!out || first < 1 || last < first || last > traces || step <= 0.0f)
        return 0;
    const int channels = last - first + 1;
    // The middle channel is the reference for all delays: channels 1 to 5 give trace index 2,
    // which is channel 3.
    const QZ_WaveTrace* ref = GetTrace((first + last) / 2 - 1);
    const double dt = ref->GetSampleInterval();
    if (dt <= 0.0)
        return 0;
    // The added 0.1 keeps a quotient such as 9.9999 from being cut to 9 time steps. The scan is
    // refused for a window under 5 samples or a step under 1, which would never advance the loop
    // over V.
    const int v = static_cast<int>(window / dt);
    const int h = static_cast<int>(timeStep / dt + 0.1);
    // The 2 adds the starting slowness and one more, so that the maximum is covered when the step
    // does not divide the range. From 0 to 1 by 0.3 gives 5 values, 0 to 1.2.
    const int slownesses = static_cast<int>((maximum - minimum) / step) + 2;
    if (v < 5 || h < 1 || slownesses <= 0)
        return 0;

    std::vector<double> factor(channels);
    const TraceHeader& rh = ref->GetHeader();
    // Dividing by dt once here lets slowness times factor give a delay in samples: 10 units of
    // distance at 0.001 make 10000, and a slowness of 0.0005 then means 5 samples. With scattered
    // set, the difference of two source distances may be negative; otherwise the distance from the
    // reference receiver is never below zero.
    for (int u = first - 1; u <= last - 1; ++u) {
        const TraceHeader& th = GetTrace(u)->GetHeader();
        const double d = scattered ? Distance(th.RECEIVER_LOCATION, th.SOURCE_LOCATION) -
                                         Distance(rh.RECEIVER_LOCATION, rh.SOURCE_LOCATION)
                                   : Distance(th.RECEIVER_LOCATION, rh.RECEIVER_LOCATION);
        factor[u - first + 1] = d / dt;
    }

    const WaveDisplay* display = GetDisplay();
    const std::int64_t shown = display->sampleCount;
    const std::int64_t start = display->firstSample;
    // The extra value holds a last partial step: 105 shown samples with h = 10 are visited at 0,
    // 10 and so on to 100, which is 11 values.
    const std::int64_t outCount = shown / h + 1;
    if (outCount > INT32_MAX || !out->CreateTraces(slownesses, static_cast<int>(outCount)))
        return 0;

    for (int k = 0; k < slownesses; ++k) {
        const float s = static_cast<float>(k) * step + minimum;
        float* y = out->GetTrace(k)->GetSamples();
        for (std::int64_t j = 0, V = 0; V < shown; ++j, V += h) {
            double sumOfSquaredSums = 0.0;
            double sumOfSquares = 0.0;
            for (std::int64_t t = V; t < V + v; ++t) {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c) {
                    const QZ_WaveTrace* trace = GetTrace(first - 1 + c);
                    const auto index = static_cast<std::int64_t>(static_cast<double>(start + t) +
                                                                 static_cast<double>(s) * factor[c]);
                    // The delay or the window's tail can lead outside a trace. Such a sample adds
                    // to neither sum, yet the divisor still counts every channel, so with three of
                    // four equal channels in reach the result is 750, not 1000.
                    if (index < 0 || index >= trace->GetSampleCount())
                        continue;
                    const double descale = trace->GetDescale();
                    // The range centre is kept physical; the sample is stored.
                    const double centre =
                        descale != 0.0 ? (trace->GetRangeMax() + trace->GetRangeMin()) / 2.0 / descale : 0.0;
                    const double x = (trace->GetSample(index) - centre) * descale;
                    sum += x;
                    sumOfSquares += x * x;
                }
                sumOfSquaredSums += sum * sum;
            }
            // Equal channels give the full 1000: two samples of 3 make 1000 / 2 * 36 / 18.
            // Opposite ones cancel to 0. The small addend makes a silent window 0 instead of a
            // division by zero.
            y[j] = static_cast<float>(1000.0 / channels * sumOfSquaredSums / (sumOfSquares + 1e-10));
        }
        // The slowness travels in the third receiver coordinate, so each output trace carries its
        // own value. The factor 0.001 brings the stored 0 to 1000 back to 0 to 1, and the fixed
        // limits give all traces one common range.
        TraceHeader& oh = out->GetTrace(k)->GetHeader();
        oh.RECEIVER_LOCATION[2] = s;
        oh.DESCALING_FACTOR = 0.001;
        oh.DELAY = static_cast<double>(start) * dt;
        oh.SAMPLE_INTERVAL = h * dt;
        oh.MAX = 1000.0;
        oh.MIN = 0.0;
        oh.AVG = 0.0;
        oh.FORMAT = 1;
    }

    FileHeader* fh = out->GetFileHeader();
    // The units are copied before the comment text is built, since that text reads them from the
    // new header.
    std::memcpy(fh->TIMEUNITS, GetFileHeader()->TIMEUNITS, sizeof fh->TIMEUNITS);
    SetHeaderText(fh->WAVEUNITS, "");
    char text[256];
    std::snprintf(text, sizeof text, "Waveform:%s (Chn:%-d...%-d)", title_.c_str(), first, last);
    SetHeaderText(fh->NOTE, text);
    std::snprintf(text, sizeof text, "Semblance, w=%-6.3f(%s)", window, HeaderText(fh->TIMEUNITS).c_str());
    SetHeaderText(fh->COMMENTS, text);
    SetHeaderText(fh->RCV_NOTE, "Slowness");
    return 1;
}

std::vector<std::string> RecordSession::SeparateComponents() const {
    std::vector<std::string> written;
    if (!target_)
        return written;
    QZ_WaveData parts[3];
    for (QZ_WaveData& part : parts)
        part.SetFileHeader(*target_->GetFileHeader());
    // Deals the traces out in threes, with 0, 3, 6 going to the first part. The end is found only
    // by running out of traces, so an incomplete last group keeps what it had: 7 traces give 3, 2
    // and 2.
    for (int i = 0;; i += 3) {
        bool missing = false;
        for (int c = 0; c < 3 && !missing; ++c) {
            const QZ_WaveTrace* t = target_->GetTrace(i + c);
            if (!t)
                missing = true;
            else
                InsertTraceCopy(parts[c], t, parts[c].GetTraceCount(), true);
        }
        if (missing)
            break;
    }
    const std::string path = target_->GetPathName();
    // Drops the last four characters, taken as a dot and three letters: "/d/a.sg2" leads to
    // "/d/a_C1.sg2". A path of four characters or fewer leaves the base empty.
    const std::string base = path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
    static const char* const kEndings[3] = {"_C1.sg2", "_C2.sg2", "_C3.sg2"};
    for (int c = 0; c < 3; ++c) {
        const std::string name = base + kEndings[c];
        // Only a written file is named: a failed save would leave some older file of that name.
        if (SaveSeg2(parts[c], name, 0, 0, parts[c].saveFormat))
            written.push_back(name);
    }
    return written;
}

// Writes the current event first and then moves on, so the target itself walks through the series
// and stays at its last event. The header pointer is fetched anew on each pass because the next
// event may bring another header.
int RecordSession::ExportEventsSeg2(const std::string& prefix, int /*unused*/, float shift) {
    if (!target_)
        return 0;
    for (;;) {
        FileHeader* h = target_->GetFileHeader();
        // A number already set is kept; the comments are searched only while it is negative.
        if (target_->eventNumber < 0)
            target_->eventNumber = CommentEventNumber(*h, 0);
        const std::string name = Numbered(prefix, target_->eventNumber, ".sg2");
        // In double precision: a float would round present-day seconds to a multiple of 128.
        h->TIME_SEC_USEC[0] = static_cast<std::uint32_t>(
            static_cast<std::int64_t>(static_cast<double>(h->TIME_SEC_USEC[0]) - shift));
        WriteSeg2File(name, h, target_->GetTraceList(), 0, 0, 2);
        platform::SetStatusText(name, 0);
        if (target_->OpenNextEvent(1, 0) <= 0)
            break;
    }
    return target_->eventNumber;
}

int RecordSession::ExportEventsText(const std::string& prefix, int kind) {
    if (!target_)
        return 0;
    for (int i = 0;; ++i) {
        // Without a number in the comments the position in the series is used, so the first event
        // is 0 and the files still get different names.
        target_->eventNumber = CommentEventNumber(*target_->GetFileHeader(), i);
        const char* ending = kind == 0 || kind == 1 ? ".txt" : ".aew";
        const std::string name = Numbered(prefix, target_->eventNumber, ending);
        const FileHeader* h = target_->GetFileHeader();
        const TraceList* traces = target_->GetTraceList();
        if (kind == 0)
            WriteTxtFmtFile(name, h, traces, 0, 0);
        else if (kind == 1)
            WriteTxtTabFile(name, h, traces, 0, 0);
        else
            WriteAewFile(name, h, traces, 0, 0);
        platform::SetStatusText(name, 0);
        if (target_->OpenNextEvent(1, 0) < 0)
            break;
        // Esc among the waiting keys offers to stop after the file just written.
        if (platform::InputWaiting() && platform::EscapeDown() &&
            platform::AskYesNo(name + " is the last saved file. Sure to exit?"))
            break;
    }
    return target_->eventNumber;
}

int RecordSession::WriteEventTimeList(const std::string& path) {
    if (!target_)
        return 0;
    const FileHeader* first = target_->GetFileHeader();
    // Date and time are copied into the text before the loop, because walking on replaces the
    // first event's header.
    std::string head =
        "PSDATA02\nEvent time from SEG2 files\nSTART_TIME: " + HeaderText(first->ACQUISITION_DATE) + " " +
        HeaderText(first->ACQUISITION_TIME) + "\n";
    std::string rows;
    int count = 0;
    char line[128];
    for (int i = 0;; ++i) {
        target_->eventNumber = CommentEventNumber(*target_->GetFileHeader(), i);
        const float p = TypicalRange(*target_, true);
        // A range of 10 gives m = 3 and q = 12, as each quarter of m counts as one unit of q.
        const float m = std::log10(p) + 2.0f;
        const float q = m / 0.25f;
        const FileHeader* h = target_->GetFileHeader();
        // Six padded digits make the microseconds a true fraction: 5 seconds and 42 microseconds
        // print as 5.000042.
        std::snprintf(line, sizeof line, "%d.%06d\t%.0f\t%.2f\t%d\n", static_cast<int>(h->TIME_SEC_USEC[0]),
                      static_cast<int>(h->TIME_SEC_USEC[1]), q, m, i);
        rows += line;
        ++count;
        platform::SetStatusText(std::to_string(i), 0);
        if (target_->OpenNextEvent(1, 0) <= 0)
            break;
    }
    std::snprintf(line, sizeof line, "SAMPLES %07d", count);
    // The row count in the header line, known once the series has been walked.
    const std::string text =
        head + line + "\nt0,s\tpeak\tm\n1\t1\t1\nPLOT_TYPE: 1\t1\t1\nPLOT_XY: 1\t2\t2\n" + rows;
    // The callback reports a short write as 0, so that a partly written temporary file is not
    // taken for a complete one.
    SaveThroughTemporary(path, [&](std::FILE* f) {
        return std::fwrite(text.data(), 1, text.size(), f) == text.size() ? 1 : 0;
    });
    platform::SetStatusText("Completed!", 0);
    return target_->eventNumber;
}
