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
    std::string p = startPath;
    std::int64_t origin = fileOrigin_;

    for (int visit = 0; visit < kMaxFileSteps; ++visit) {
        const std::string name = GetFileNameOfPath(p);
        const std::string folder = GetFolderOfPath(p);
        bool kemt = false;
        const int n = ChannelsPerCard(layout == Layout::Cards32, layout == Layout::Card128, name, kemt);
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(n) * 2;

        std::vector<Card> cards;
        if (!OpenCards(p, layout == Layout::Card128, cards))
            return false;
        if (Has(name, "SF") && Has(name, "KHz"))
            trg.SF_KHz = ScanIntAfterKey(name.c_str(), "SF", trg.SF_KHz);
        // A rate or depth of 0 from the set-up or the name would divide by zero or read nothing.
        if (trg.SF_KHz <= 0 || trg.Depth <= 0)
            return false;
        const double rate = trg.SF_KHz * 1000.0;
        const double interval = 1000.0 / trg.SF_KHz; // microseconds
        std::int64_t depth = trg.Depth;
        std::int64_t s = 0;
        if (!PlaceCardRows(cards, kemt, rowBytes, s))
            return false;
        if (Has(name, "BaoLuo") || Has(name, "baoluo")) {
            depth = s;
            first = 0;
            last = s;
        }
        if (depth < 1 || depth > INT32_MAX)
            return false;

        const std::size_t d = name.find("_D");
        const bool numbered = d != std::string::npos;
        const long k = numbered ? ScanLongAfterKey(name.c_str(), "_D", 0) : 0;
        auto neighbour = [&](long number) {
            return folder + name.substr(0, d) + Format("_D%06ldA.dat", number);
        };
        if (origin <= 0 && k > 0)
            origin = s * k;
        std::int64_t w = last - first;
        if (w < 1) {
            w = depth;
            last = first + w;
        }

        if (last > s + w / 4 || first < 0) {
            if (!numbered)
                return false;
            const long nk = first < 0 ? k - 1 : k + 1;
            if (nk < 0 || !FileExists(neighbour(nk)))
                return false;
            if (first < 0) {
                first = s - depth;
                last = s;
                origin -= s;
            } else {
                first = 0;
                last = depth;
                origin += s;
            }
            p = neighbour(nk);
            continue;
        }

        // The window lies in this file.
        FileHeader h = *header;
        if (h.traceCount == 0) {
            h = FileHeader{};
            SetHeaderText(h.TIMEUNITS, "Time(usec)");
            SetHeaderText(h.UNITS, "NONE");
            SetHeaderText(h.WAVEUNITS, " ");
        }
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        float second = 0;
        double start = 0;
        if (StartOfName(name, year, month, day, hour, minute, second))
            start = JulianDay(year, month, day, hour, minute, second, 0);
        SetHeaderText(h.ACQUISITION_DATE, Format("%4d/%02d/%02d", year, month, day));
        SetHeaderText(h.ACQUISITION_TIME, Format("%02d:%02d:%05.2f", hour, minute, second));

        const int m = layout == Layout::Card128 ? 128 : n * static_cast<int>(cards.size());
        if (h.traceCount + m > kMaxTraces)
            return false;
        QZ_WaveData aside;
        MakeWindowTraces(aside, m, depth, interval, start, locator, fourCards);

        // The window moves on by FWstep until the event test passes.
        const std::int64_t rowsPerWindow = depth;
        std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(rowsPerWindow, s)) *
                                          rowBytes);
        bool nextFile = false;
        for (;;) {
            if (!ReadWindowRows(cards, n, m, first, rowsPerWindow, rowBytes, buffer, aside, fourCards,
                                locator))
                return false;
            const std::int64_t s0 = origin + first;
            const std::int64_t sec = static_cast<std::int64_t>(s0 / rate);
            const std::int64_t usec = static_cast<std::int64_t>(static_cast<double>(s0) / (rate / 1e6) -
                                                                static_cast<double>(sec) * 1e6);
            h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(sec);
            h.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(usec);
            if (last > s || trg.Trg_SN < 1)
                break;
            if (WindowTriggers(aside, m, depth, trg, fourCards))
                break;
            if (depth == s)
                break;
            // A window that does not move would search for ever.
            if (trg.FWstep < 1)
                break;
            first += trg.FWstep;
            last = first + w;
            if (last > s) {
                if (!numbered || !FileExists(neighbour(k + 1)))
                    return false;
                origin += s;
                p = neighbour(k + 1);
                first = 0;
                last = trg.Depth;
                nextFile = true;
                break;
            }
        }
        if (nextFile)
            continue;

        // The window stands.
        const int event = eventNumber + 1;
        SetWindowTexts(h, aside, fourCards, layout == Layout::Cards32, name, event, first, last, s);
        h.loadedFirstSample = first;
        for (int j = 0; j < m; ++j)
            traces->push_back(aside.TakeTrace(0));
        h.traceCount = static_cast<std::int16_t>(h.traceCount + m);
        *header = h;
        windowFirst_ = first;
        windowLast_ = last;
        fileOrigin_ = origin;
        eventNumber = event;
        path = p;
        return true;
    }
    return false;
}

int IdentifyDscFile(const unsigned char*, std::size_t, const std::string& name) {
    return name.find("A.dat") != std::string::npos ? 1 : 0;
}
