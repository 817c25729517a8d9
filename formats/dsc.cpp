#include "formats/dsc.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"
#include "wave/record_edit.h"
#include "wave/trace_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

// Card file: rows of samples, one per sampling instant, N uint16 values (offset binary: v - 32768
// is the sample) per row, little-endian, from byte 0. "CHN4(Kemt)" cards begin with a header:
//   offset  type        field
//   4       int32       data offset, bytes
//   16      8 x uint16  start time (year, month, weekday, day, hour, minute, second, ms; UTC+8), unused
//   44      int32       rows to skip
//   (696 bytes in all; the data begin at data offset + rows to skip x N x 2)
//
// Names: "_D" and the file's number in the recording, "DS" and "%2d%2d%2d_%2d%2d%f" its start
// (year - 2000, month, day, hour, minute, seconds), "SF" and the rate in kHz when "KHz" is there too.

namespace {

constexpr std::size_t kKemtHeaderBytes = 696;
constexpr int kMaxFileSteps = 100000; // neighbouring files visited by one read

bool Has(const std::string& s, const char* text) {
    return s.find(text) != std::string::npos;
}

std::string LastCharacters(const std::string& s, std::size_t n) {
    return s.size() > n ? s.substr(s.size() - n) : s;
}

// The recording's start by the name's "DS" part; false when it has none.
bool StartOfName(const std::string& name, int& year, int& month, int& day, int& hour, int& minute,
                 float& second) {
    const std::size_t at = name.find("DS");
    if (at == std::string::npos)
        return false;
    if (std::sscanf(name.c_str() + at + 2, "%2d%2d%2d_%2d%2d%f", &year, &month, &day, &hour, &minute,
                    &second) != 6)
        return false;
    year += 2000;
    return true;
}

struct Card {
    ByteSource source;
    std::uint64_t dataStart = 0;
    std::int64_t rows = 0;
};

// Channels per card: 16, or as the layout or the name says; a "CHN4(Kemt)" set has a header first.
int ChannelsPerCard(bool cards32, bool card128, const std::string& name, bool& kemt) {
    kemt = false;
    if (cards32)
        return 32;
    if (card128)
        return 128;
    if (Has(name, "CHN8"))
        return 8;
    if (Has(name, "CHN4")) {
        kemt = Has(name, "CHN4(Kemt)");
        return 4;
    }
    return 16;
}

// The cards of one file of the set: the named one, then B, C and D beside it unless oneCard. False
// when the named card does not open.
bool OpenCards(const std::string& p, bool oneCard, std::vector<Card>& cards) {
    cards.resize(1);
    if (!cards[0].source.OpenFile(p))
        return false;
    if (!oneCard && p.size() >= 5)
        for (const char* letter : {"B.dat", "C.dat", "D.dat"}) {
            Card c;
            if (c.source.OpenFile(p.substr(0, p.size() - 5) + letter))
                cards.push_back(std::move(c));
        }
    return true;
}

// Each card's rows of rowBytes from its data start (after a Kemt header); rows is the fewest of any
// card. False when a Kemt header does not read or points before the file.
bool PlaceCardRows(std::vector<Card>& cards, bool kemt, std::uint64_t rowBytes, std::int64_t& rows) {
    rows = INT64_MAX;
    for (Card& c : cards) {
        if (kemt) {
            unsigned char h[kKemtHeaderBytes];
            if (!c.source.ReadAt(0, h, sizeof h))
                return false;
            const std::int64_t offset = static_cast<std::int32_t>(LoadLE32(h + 4));
            const std::int64_t skip = static_cast<std::int32_t>(LoadLE32(h + 44));
            const std::int64_t start = offset + skip * static_cast<std::int64_t>(rowBytes);
            if (offset < 0 || skip < 0 || start < 0)
                return false;
            c.dataStart = static_cast<std::uint64_t>(start);
        }
        c.rows = static_cast<std::int64_t>(c.source.BytesLeft(c.dataStart) / rowBytes);
        rows = std::min(rows, c.rows);
    }
    return true;
}

// m traces of the window length (a window of another length is read with it too), placed and scaled
// as the locator says.
void MakeWindowTraces(QZ_WaveData& aside, int m, std::int64_t depth, double interval, double start,
                      AELocator* locator, bool fourCards) {
    for (int j = 0; j < m; ++j) {
        std::unique_ptr<QZ_WaveTrace> t = NewTraceOrThrow(static_cast<int>(depth));
        TraceHeader& th = t->GetHeader();
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(j);
        th.SAMPLE_INTERVAL = interval;
        th.TIME_BEGIN = start;
        double xyz[3] = {0, 0, 0};
        float esc = 1.83e-6f;
        float factor = 1.0f;
        if (locator) {
            locator->GetSensorPosition(j, xyz);
            esc = locator->GetSensorConversion(j);
            factor = locator->GetSensorFactor(j);
        }
        t->SetReceiverXyz(xyz[0], xyz[1], xyz[2]);
        th.FORMAT = 1;
        th.STACK = 1;
        th.DESCALING_FACTOR = esc;
        if (fourCards && std::fabs(factor) < 0.0001f)
            t->SetNote("Empty(amp=0)");
        aside.AddTrace(std::move(t));
    }
}

// The window's rows from first on into the traces, n channels a card; rows past a card's end stay 0.
// False when a card cannot be read.
bool ReadWindowRows(const std::vector<Card>& cards, int n, int m, std::int64_t first,
                    std::int64_t rowsPerWindow, std::uint64_t rowBytes, std::vector<unsigned char>& buffer,
                    QZ_WaveData& aside, bool fourCards, AELocator* locator) {
    for (int j = 0; j < m; ++j)
        aside.GetTrace(j)->ZeroSamples();
    for (std::size_t ci = 0; ci < cards.size(); ++ci) {
        const Card& c = cards[ci];
        const std::int64_t rows = std::clamp<std::int64_t>(
            std::min<std::int64_t>(c.rows, first + static_cast<std::int64_t>(buffer.size() / rowBytes)) -
                first,
            0, rowsPerWindow);
        if (rows == 0)
            continue;
        if (!c.source.ReadAt(c.dataStart + static_cast<std::uint64_t>(first) * rowBytes, buffer.data(),
                             static_cast<std::uint64_t>(rows) * rowBytes))
            return false;
        for (int col = 0; col < n; ++col) {
            const int g = static_cast<int>(ci) * n + col;
            const int t = fourCards ? (locator ? locator->GetSensorAdChannel(g) : g) : g;
            if (t < 0 || t >= m)
                continue;
            float* x = aside.GetTraceSamples(t);
            for (std::int64_t r = 0; r < rows; ++r)
                x[r] = static_cast<float>(
                           LoadLE16(buffer.data() + (static_cast<std::uint64_t>(r) * n + col) * 2)) -
                       32768.0f;
        }
    }
    return true;
}

// The event test: noise before the trigger against the signal after it, channel by channel; true
// when enough channels triggered and few enough are saturated.
bool WindowTriggers(QZ_WaveData& aside, int m, std::int64_t depth, const TriggerSettings& trg,
                    bool fourCards) {
    const int pre = static_cast<int>(std::clamp<std::int64_t>(trg.PreTrig, 0, depth));
    const int signalEnd = static_cast<int>(
        fourCards ? depth : std::min<std::int64_t>(2 * static_cast<std::int64_t>(pre), depth));
    int triggered = 0, saturated = 0;
    for (int j = 0; j < m; ++j) {
        const float* x = aside.GetTraceSamples(j);
        float nlo = 30000, nhi = -30000, slo = 30000, shi = -30000;
        for (int r = 0; r < pre; ++r) {
            nlo = std::min(nlo, x[r]);
            nhi = std::max(nhi, x[r]);
        }
        for (int r = pre; r < signalEnd; ++r) {
            slo = std::min(slo, x[r]);
            shi = std::max(shi, x[r]);
        }
        const float noise = nhi - nlo, signal = shi - slo;
        if (noise * trg.Trg_SN < signal)
            ++triggered;
        else if (noise > 20000 && signal > 20000)
            ++saturated;
    }
    return triggered > trg.minNum_S && saturated < trg.maxNum_N;
}

// The window's comment and note: its event number, where it lies in the file, and for four cards a
// magnitude from its typical range; a 32-card "train" window loses its mean.
void SetWindowTexts(FileHeader& h, QZ_WaveData& aside, bool fourCards, bool cards32, const std::string& name,
                    int event, std::int64_t first, std::int64_t last, std::int64_t s) {
    const std::string tail = LastCharacters(name, 12);
    if (fourCards) {
        const float range = TypicalRange(aside, true);
        // A window without any range has no magnitude.
        const double mw = range > 0 ? std::log10(range) + 2 : 0.0;
        const int pk = static_cast<int>(mw / 0.25);
        SetHeaderText(h.COMMENTS,
                      Format("AE#=%d, Mw=%.2f, PK=%d, event from %s", event, mw, pk, tail.c_str()));
        SetHeaderText(h.NOTE, Format("%s: %lld/%lld", tail.c_str(), static_cast<long long>(first),
                                         static_cast<long long>(s)));
    } else if (cards32) {
        SetHeaderText(h.COMMENTS, Format("Seg#=%d, from %s", event, tail.c_str()));
        SetHeaderText(h.NOTE, Format("%s: [%lld,%lld)/%lld", tail.c_str(), static_cast<long long>(first),
                                         static_cast<long long>(last), static_cast<long long>(s)));
        if (Has(name, "train"))
            RemoveMean(aside, 0, 100, -1);
    } else {
        SetHeaderText(h.COMMENTS, Format("seg#=%d, from %s", event, tail.c_str()));
        SetHeaderText(h.NOTE, Format("%s: %lld/%lld", tail.c_str(), static_cast<long long>(first),
                                         static_cast<long long>(s)));
    }
}

// Where a read stands in the recording: the file, the window [first, last) in its rows and the
// recording's sample at the file's first row.
struct WindowPlace {
    std::string path;
    std::int64_t first = 0, last = 0;
    std::int64_t origin = 0;
};

// One file of the set opened: its cards, their rows and the file's number in the recording.
struct SetFile {
    std::string name, folder;
    int n = 0; // channels a card
    std::uint64_t rowBytes = 0;
    std::vector<Card> cards;
    std::int64_t rows = 0;
    std::int64_t depth = 0;            // rows of a window
    std::size_t d = std::string::npos; // where "_D" stands in the name
    long number = 0;

    bool Numbered() const { return d != std::string::npos; }
    std::string Neighbour(long k) const { return folder + name.substr(0, d) + Format("_D%06ldA.dat", k); }
};

// Opens the file of the place with its cards and places their rows; an envelope file is one window
// of all its rows. False when the named card does not open, the rate or depth is 0, a Kemt header
// does not read or the depth does not fit a trace.
bool OpenSetFile(WindowPlace& at, bool cards32, bool card128, TriggerSettings& trg, SetFile& f) {
    f.name = GetFileNameOfPath(at.path);
    f.folder = GetFolderOfPath(at.path);
    bool kemt = false;
    f.n = ChannelsPerCard(cards32, card128, f.name, kemt);
    f.rowBytes = static_cast<std::uint64_t>(f.n) * 2;
    if (!OpenCards(at.path, card128, f.cards))
        return false;
    if (Has(f.name, "SF") && Has(f.name, "KHz"))
        trg.SF_KHz = ScanIntAfterKey(f.name.c_str(), "SF", trg.SF_KHz);
    // A rate or depth of 0 from the set-up or the name would divide by zero or read nothing.
    if (trg.SF_KHz <= 0 || trg.Depth <= 0)
        return false;
    f.depth = trg.Depth;
    if (!PlaceCardRows(f.cards, kemt, f.rowBytes, f.rows))
        return false;
    if (Has(f.name, "BaoLuo") || Has(f.name, "baoluo")) {
        f.depth = f.rows;
        at.first = 0;
        at.last = f.rows;
    }
    if (f.depth < 1 || f.depth > INT32_MAX)
        return false;
    f.d = f.name.find("_D");
    f.number = f.Numbered() ? ScanLongAfterKey(f.name.c_str(), "_D", 0) : 0;
    return true;
}

// A window that starts before the file or runs far past it moves to the neighbouring file: the
// last window of the one before, the first of the one after. False when there is no such file.
bool StepToNeighbour(const SetFile& f, WindowPlace& at) {
    if (!f.Numbered())
        return false;
    const long nk = at.first < 0 ? f.number - 1 : f.number + 1;
    if (nk < 0 || !FileExists(f.Neighbour(nk)))
        return false;
    if (at.first < 0) {
        at.first = f.rows - f.depth;
        at.last = f.rows;
        at.origin -= f.rows;
    } else {
        at.first = 0;
        at.last = f.depth;
        at.origin += f.rows;
    }
    at.path = f.Neighbour(nk);
    return true;
}

// The header of a window of the file: the caller's, or a fresh one when it counts no traces, with
// the recording's start from the name.
FileHeader WindowHeader(const FileHeader& caller, const std::string& name, double& start) {
    FileHeader h = caller;
    if (h.traceCount == 0) {
        h = FileHeader{};
        SetHeaderText(h.TIMEUNITS, "Time(usec)");
        SetHeaderText(h.UNITS, "NONE");
        SetHeaderText(h.WAVEUNITS, " ");
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0;
    start = 0;
    if (StartOfName(name, year, month, day, hour, minute, second))
        start = JulianDay(year, month, day, hour, minute, second, 0);
    SetHeaderText(h.ACQUISITION_DATE, Format("%4d/%02d/%02d", year, month, day));
    SetHeaderText(h.ACQUISITION_TIME, Format("%02d:%02d:%05.2f", hour, minute, second));
    return h;
}

enum class WindowSearch { Found, NextFile, Failed };

// Reads the window into the traces and moves it on by FWstep until the event test passes, the
// window is the whole file or it reaches the end; a window that runs off the end goes on in the
// next file. h takes the window's time.
WindowSearch SearchEventWindow(const SetFile& f, int m, const TriggerSettings& trg, bool fourCards,
                               AELocator* locator, std::int64_t w, QZ_WaveData& aside, FileHeader& h,
                               WindowPlace& at) {
    const double rate = trg.SF_KHz * 1000.0;
    const std::int64_t s = f.rows;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(f.depth, s)) *
                                      f.rowBytes);
    for (;;) {
        if (!ReadWindowRows(f.cards, f.n, m, at.first, f.depth, f.rowBytes, buffer, aside, fourCards,
                            locator))
            return WindowSearch::Failed;
        const std::int64_t s0 = at.origin + at.first;
        const std::int64_t sec = static_cast<std::int64_t>(s0 / rate);
        const std::int64_t usec = static_cast<std::int64_t>(static_cast<double>(s0) / (rate / 1e6) -
                                                            static_cast<double>(sec) * 1e6);
        h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(sec);
        h.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(usec);
        if (at.last > s || trg.Trg_SN < 1)
            return WindowSearch::Found;
        if (WindowTriggers(aside, m, f.depth, trg, fourCards))
            return WindowSearch::Found;
        if (f.depth == s)
            return WindowSearch::Found;
        // A window that does not move would search for ever.
        if (trg.FWstep < 1)
            return WindowSearch::Found;
        at.first += trg.FWstep;
        at.last = at.first + w;
        if (at.last > s) {
            if (!f.Numbered() || !FileExists(f.Neighbour(f.number + 1)))
                return WindowSearch::Failed;
            at.origin += s;
            at.path = f.Neighbour(f.number + 1);
            at.first = 0;
            at.last = trg.Depth;
            return WindowSearch::NextFile;
        }
    }
}

} // namespace

QZ_WaveData_DSC::QZ_WaveData_DSC(AELocator* locator) : QZ_WaveDataAE(locator) {
    eventNumber = -1;
    TriggerSettings& t = Trigger();
    t.SF_KHz = 3000;
    t.PreTrig = 500;
    t.FWstep = 1000;
    t.Depth = 2048;
    t.Trg_SN = 3.0f;
}

const char* QZ_WaveData_DSC::GetRuntimeClassName() const {
    return "QZ_WaveData_DSC";
}

TriggerSettings& QZ_WaveData_DSC::Trigger() {
    TriggerSettings* t = GetTriggerSettings();
    return t ? *t : own_;
}

int QZ_WaveData_DSC::Read(const std::string& p, int clear, std::int64_t first, std::int64_t last) {
    FileHeader h = *GetFileHeader();
    if (clear > 0)
        h = FileHeader{};
    TraceList read;
    try {
        if (!ReadCardSet(p, &h, &read, first, last))
            return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return CommitTraces(*this, h, read, {.replace = clear > 0, .dropEmpty = false});
}

int QZ_WaveData_DSC::OpenNextEvent(int step, int) {
    const std::int64_t move = static_cast<std::int64_t>(step) * Trigger().FWstep;
    return Read(path, 1, windowFirst_ + move, windowLast_ + move);
}

bool QZ_WaveData_DSC::ReadCardSet(const std::string& p, FileHeader* header, TraceList* traces,
                                  std::int64_t first, std::int64_t last) {
    const std::string name = GetFileNameOfPath(p);
    if (Has(name, "CHN32"))
        return ReadCardSet32(p, header, traces, first, last);
    if (Has(name, "CHN128"))
        return ReadCard128(p, header, traces, first, last);
    return ReadLayout(Layout::FourCards, p, header, traces, first, last);
}

bool QZ_WaveData_DSC::ReadCardSet32(const std::string& p, FileHeader* header, TraceList* traces,
                                    std::int64_t first, std::int64_t last) {
    return ReadLayout(Layout::Cards32, p, header, traces, first, last);
}

bool QZ_WaveData_DSC::ReadCard128(const std::string& p, FileHeader* header, TraceList* traces,
                                  std::int64_t first, std::int64_t last) {
    return ReadLayout(Layout::Card128, p, header, traces, first, last);
}

bool QZ_WaveData_DSC::ReadLayout(Layout layout, const std::string& startPath, FileHeader* header,
                                 TraceList* traces, std::int64_t first, std::int64_t last) {
    if (!header || !traces)
        return false;
    TriggerSettings& trg = Trigger();
    AELocator* locator = GetLocator();
    const bool fourCards = layout == Layout::FourCards;
    WindowPlace at{startPath, first, last, fileOrigin_};

    for (int visit = 0; visit < kMaxFileSteps; ++visit) {
        SetFile f;
        if (!OpenSetFile(at, layout == Layout::Cards32, layout == Layout::Card128, trg, f))
            return false;
        if (at.origin <= 0 && f.number > 0)
            at.origin = f.rows * f.number;
        std::int64_t w = at.last - at.first;
        if (w < 1) {
            w = f.depth;
            at.last = at.first + w;
        }
        if (at.last > f.rows + w / 4 || at.first < 0) {
            if (!StepToNeighbour(f, at))
                return false;
            continue;
        }

        // The window lies in this file.
        double start = 0;
        FileHeader h = WindowHeader(*header, f.name, start);
        const int m = layout == Layout::Card128 ? 128 : f.n * static_cast<int>(f.cards.size());
        if (h.traceCount + m > kMaxTraces)
            return false;
        QZ_WaveData aside;
        const double interval = 1000.0 / trg.SF_KHz; // microseconds
        MakeWindowTraces(aside, m, f.depth, interval, start, locator, fourCards);
        const WindowSearch found = SearchEventWindow(f, m, trg, fourCards, locator, w, aside, h, at);
        if (found == WindowSearch::Failed)
            return false;
        if (found == WindowSearch::NextFile)
            continue;

        // The window stands.
        const int event = eventNumber + 1;
        SetWindowTexts(h, aside, fourCards, layout == Layout::Cards32, f.name, event, at.first, at.last,
                       f.rows);
        h.loadedFirstSample = at.first;
        for (int j = 0; j < m; ++j)
            traces->push_back(aside.TakeTrace(0));
        h.traceCount = static_cast<std::int16_t>(h.traceCount + m);
        *header = h;
        windowFirst_ = at.first;
        windowLast_ = at.last;
        fileOrigin_ = at.origin;
        eventNumber = event;
        path = at.path;
        return true;
    }
    return false;
}

int IdentifyDscFile(const unsigned char*, std::size_t, const std::string& name) {
    return name.find("A.dat") != std::string::npos ? 1 : 0;
}
