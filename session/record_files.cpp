/*
 * Forms names and builds new records out of ones already read or held in memory, then saves them.
 * MakeXyzFile runs the longest path: the chosen name is cut into base and ending, four files are
 * read from names built on that base, CombineXyz computes the output traces, and the result is
 * saved beside the inputs. A failing step ends that path at once, and the failure comes back as a
 * null record, an empty name or 0, depending on the function. No state is kept between calls.
 */
#include "session/record_files.h"

#include "formats/seg2.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cstdio>
#include <new>

std::string MultiStationName(const std::string& folder, const std::string& startTime, int minutes) {
    // Room for the underscore, a 32-bit number with its sign and the terminator. The width of 1
    // adds no padding, so 2 gives "_2" and 10 gives "_10".
    char length[24];
    std::snprintf(length, sizeof length, "_%1d", minutes);
    return folder + "/..." + startTime + length;
}

bool XyzComponentBase(const std::string& chosen, std::string& base, std::string& ending) {
    // For "/d/run07xp.sg2" the name starts at 3 and the dot is at 10, so the base is the first 8
    // characters, "/d/run07".
    const std::size_t slash = chosen.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = chosen.find_last_of('.');
    // The two letters cut before the '.' must be the file name's own.
    if (dot == std::string::npos || dot < start || dot - start < 2)
        return false;
    base = chosen.substr(0, dot - 2);
    ending = chosen.substr(dot);
    return true;
}

std::unique_ptr<QZ_WaveData> CombineXyz(const QZ_WaveData& xp, const QZ_WaveData& xm, const QZ_WaveData& yp,
                                        const QZ_WaveData& ym) {
    const QZ_WaveTrace* in[4] = {xp.GetTrace(0), xm.GetTrace(0), yp.GetTrace(0), ym.GetTrace(0)};
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        if (!in[k])
            return nullptr;
        // Each component is read only as far as it goes: the shortest trace decides.
        const int count = in[k]->GetSamples() ? std::max(in[k]->GetSampleCount(), 0) : 0;
        n = k == 0 ? count : std::min(n, count);
    }
    auto out = std::unique_ptr<QZ_WaveData>(new (std::nothrow) QZ_WaveData());
    if (!out)
        return nullptr;
    // The new traces keep xp's scale, so results are divided by fXp to become stored values again.
    // With Xp=100, fXp=0.5, Xm=40 and fXm=0.25, trace 0 stores (50 - 10) * 0.7071 / 0.5 = 56.568,
    // which reads back as 28.284.
    TraceHeader h = in[0]->GetHeader();
    h.SAMPLES = n;
    h.AVG = 0.0;
    if (!out->CreateTracesFromHeader(4, h))
        return nullptr;
    // The loop below writes n values into each trace without a check of its own, so the room is
    // confirmed here.
    for (int t = 0; t < 4; ++t)
        if (out->GetTraceSampleCount(t) < n)
            return nullptr;
    const long double fXp = in[0]->GetDescale(), fXm = in[1]->GetDescale();
    const long double fYp = in[2]->GetDescale(), fYm = in[3]->GetDescale();
    const float *Xp = in[0]->GetSamples(), *Xm = in[1]->GetSamples();
    const float *Yp = in[2]->GetSamples(), *Ym = in[3]->GetSamples();
    float* x = out->GetTraceSamples(0);
    float* y = out->GetTraceSamples(1);
    float* xs = out->GetTraceSamples(2);
    float* ys = out->GetTraceSamples(3);
    // 0.7071 as the program always had it, not the exact root of one half.
    const long double k = 0.7071L;
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<float>((Xp[i] * fXp - Xm[i] * fXm) * k / fXp);
        y[i] = static_cast<float>((Yp[i] * fYp - Ym[i] * fYm) * k / fXp);
        xs[i] = static_cast<float>((Xp[i] * fXp + Xm[i] * fXm) * k / fXp);
        ys[i] = static_cast<float>((Yp[i] * fYp + Ym[i] * fYm) * k / fXp);
    }
    // The header copied from xp describes xp's samples, so the range is renewed once the new ones
    // are in place.
    for (int t = 0; t < 4; ++t)
        out->GetTrace(t)->UpdateRange(false);
    return out;
}

std::string MakeXyzFile(const std::string& chosen) {
    std::string base, ending;
    if (!XyzComponentBase(chosen, base, ending))
        return {};
    QZ_WaveDataSeg2 records[4];
    const char* const parts[4] = {"xp", "xm", "yp", "ym"};
    // The first file that does not read ends the work before any output exists.
    for (int k = 0; k < 4; ++k)
        if (!records[k].Read(base + parts[k] + ending, 1, 0, 0))
            return {};
    const std::unique_ptr<QZ_WaveData> out = CombineXyz(records[0], records[1], records[2], records[3]);
    if (!out)
        return {};
    // base+"XYZ.dat" saved by its ending becomes SEG-2 with the ending "sg2".
    const std::string name = base + "XYZ.sg2";
    return out->SaveTo(name) ? name : std::string();
}

int SaveTraceAsFile(const QZ_WaveTrace& trace, const std::string& path) {
    QZ_WaveData record;
    TraceHeader h = trace.GetHeader();
    // A trace without samples, or with a negative count, is treated as having none, which keeps
    // the copy below in bounds.
    const int n = trace.GetSamples() ? std::max(trace.GetSampleCount(), 0) : 0;
    h.SAMPLES = n;
    if (!record.CreateTracesFromHeader(1, h) || record.GetTraceSampleCount(0) < n)
        return 0;
    if (n > 0)
        std::copy(trace.GetSamples(), trace.GetSamples() + n, record.GetTraceSamples(0));
    return record.SaveTo(path);
}
