#include "formats/mseed.h"

#include "core/byte_order.h"
#include "formats/seed_decode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

// Fixed header of a SEED data record (48 bytes; multi-byte fields in the header's byte order):
//   sequence number      text 6   0      station         text 5   8
//   data quality         char     6      location        text 2   13
//   reserved             char     7      channel         text 3   15
//   network              text 2   18     year            uint16   20
//   day of year          uint16   22     hour, min, sec  uint8    24, 25, 26
//   ticks (0.0001 s)     uint16   28     sample count    uint16   30
//   rate factor          int16    32     rate multiplier int16    34
//   activity flags       uint8    36     (bit 1: time correction applied)
//   blockettes following uint8    39     time correction int32    40 (0.0001 s)
//   beginning of data    uint16   44     first blockette uint16   46
// Blockettes: type uint16 0, next offset uint16 2, then
//   100:  sample rate float32 4
//   1000: encoding uint8 4, word order uint8 5 (0 little-endian, else big), record length exponent 6
//   1001: timing quality int8 4, microseconds int8 5

namespace {

constexpr std::size_t kFixedHeaderBytes = 48;
// The longest record a header without blockette 1000 is looked for after.
constexpr std::size_t kMaxRecordLength = 65536;
constexpr LayoutField kYear{"year", 20, FieldType::UInt16, 2};
constexpr LayoutField kDay{"day", 22, FieldType::UInt16, 2};
constexpr LayoutField kTicks{"ticks", 28, FieldType::UInt16, 2};
constexpr LayoutField kSamples{"number of samples", 30, FieldType::UInt16, 2};
constexpr LayoutField kFactor{"sample rate factor", 32, FieldType::Int16, 2};
constexpr LayoutField kMultiplier{"sample rate multiplier", 34, FieldType::Int16, 2};
constexpr LayoutField kCorrection{"time correction", 40, FieldType::Int32, 4};
constexpr LayoutField kDataOffset{"beginning of data", 44, FieldType::UInt16, 2};
constexpr LayoutField kFirstBlockette{"first blockette", 46, FieldType::UInt16, 2};

bool YearDayValid(const unsigned char* p, bool bigEndian) {
    const std::int64_t year = LoadInteger(p, kYear, bigEndian);
    const std::int64_t day = LoadInteger(p, kDay, bigEndian);
    return year >= 1900 && year <= 2100 && day >= 1 && day <= 366;
}

bool SequenceValid(const unsigned char* p) {
    for (int i = 0; i < 6; ++i)
        if (!(p[i] >= '0' && p[i] <= '9') && p[i] != ' ' && p[i] != 0)
            return false;
    return true;
}

bool IsQuality(unsigned char c) {
    return c == 'D' || c == 'R' || c == 'Q' || c == 'M';
}

std::string Code(const unsigned char* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0)
            s += static_cast<char>(p[i]);
    return s;
}

// Days from 1970-01-01 to the first of January of year.
std::int64_t DaysToYear(std::int64_t year) {
    const std::int64_t y = year - 1;
    return 365 * (year - 1970) + (y / 4 - 1969 / 4) - (y / 100 - 1969 / 100) + (y / 400 - 1969 / 400);
}

double SeedRate(int factor, int multiplier) {
    if (factor == 0 || multiplier == 0)
        return 0.0;
    const double f = factor, m = multiplier;
    if (factor > 0)
        return multiplier > 0 ? f * m : -f / m;
    return multiplier > 0 ? -m / f : 1.0 / (f * m);
}

// Walks the blockette chain for 100, 1000 and 1001. reach: how far from p the walk looked, or would
// have looked with more bytes (the end of the last blockette it came to, taken as 8 bytes long).
void ReadBlockettes(const unsigned char* p, std::size_t size, bool be, int count, SeedRecordHeader& h,
                    int& microseconds, std::size_t& reach) {
    std::size_t at = static_cast<std::size_t>(LoadInteger(p, kFirstBlockette, be));
    for (int n = 0; n < count && at >= kFixedHeaderBytes; ++n) {
        reach = std::max(reach, at + 8);
        if (at + 4 > size)
            break;
        const unsigned type = be ? LoadBE16(p + at) : LoadLE16(p + at);
        const std::size_t next = be ? LoadBE16(p + at + 2) : LoadLE16(p + at + 2);
        if (type == 1000 && at + 8 <= size) {
            h.has1000 = true;
            h.encoding = p[at + 4];
            h.bigEndianData = p[at + 5] != 0;
            const int exponent = p[at + 6];
            h.recordLength = exponent >= 7 && exponent <= 20 ? std::int64_t{1} << exponent : 0;
        } else if (type == 1001 && at + 6 <= size) {
            microseconds = static_cast<std::int8_t>(p[at + 5]);
        } else if (type == 100 && at + 8 <= size) {
            const float rate = std::bit_cast<float>(be ? LoadBE32(p + at + 4) : LoadLE32(p + at + 4));
            if (std::isfinite(rate) && rate != 0.0f)
                h.rate = rate;
        }
        if (next <= at)
            break;
        at = next;
    }
}

// Where the record at p ends when it has no blockette 1000: the first power of two at which another
// data record, or the end of the bytes, follows; 0 when none does.
std::int64_t FindRecordLength(const unsigned char* p, std::size_t size) {
    for (std::size_t length = 128; length <= kMaxRecordLength; length *= 2) {
        if (length == size)
            return static_cast<std::int64_t>(length);
        if (length + kFixedHeaderBytes <= size && IsSeedDataHeader(p + length, size - length))
            return static_cast<std::int64_t>(length);
    }
    return 0;
}

bool IsControlHeader(const unsigned char* p, std::size_t size) {
    if (size < 8 || !SequenceValid(p))
        return false;
    return (p[6] == 'V' || p[6] == 'A' || p[6] == 'S' || p[6] == 'T') && (p[7] == ' ' || p[7] == '*');
}

// The logical record length of a volume control header's blockette 5, 8 or 10; 0 when it has none.
std::int64_t VolumeRecordLength(const unsigned char* p, std::size_t size) {
    if (size < 21 || p[6] != 'V')
        return 0;
    if (std::memcmp(p + 8, "005", 3) != 0 && std::memcmp(p + 8, "008", 3) != 0 &&
        std::memcmp(p + 8, "010", 3) != 0)
        return 0;
    if (p[19] < '0' || p[19] > '9' || p[20] < '0' || p[20] > '9')
        return 0;
    const int exponent = (p[19] - '0') * 10 + (p[20] - '0');
    return exponent > 7 && exponent < 17 ? std::int64_t{1} << exponent : 0;
}

// Decodes the header.sampleCount samples of one record into out; false when they do not decode. The
// reporter, when there is one, is told why, and of a last sample that differs from the reverse constant.
bool DecodeRecord(const unsigned char* p, std::uint64_t offset, const SeedRecordHeader& h,
                  ReadReporter* reporter, float* out) {
    const std::size_t bytes = static_cast<std::size_t>(h.recordLength - h.dataOffset);
    const unsigned char* data = p + h.dataOffset;
    const auto at = static_cast<std::int64_t>(offset);
    if (h.encoding == kSeedSteim1 || h.encoding == kSeedSteim2) {
        const SteimOutcome o = h.encoding == kSeedSteim1
                                   ? DecodeSteim1(data, bytes, h.bigEndianData, out, h.sampleCount)
                                   : DecodeSteim2(data, bytes, h.bigEndianData, out, h.sampleCount);
        if (!o.complete) {
            if (reporter)
                reporter->Fail(at, "data",
                               "Steim frames hold " + std::to_string(o.differences) + " of " +
                                   std::to_string(h.sampleCount) + " samples; record skipped");
            return false;
        }
        // The samples decoded stand; the writer's constant may be wrong (libmseed too keeps them).
        if (!o.lastSampleMatches && reporter)
            reporter->Fail(at, "data",
                           "last sample " + std::to_string(o.lastSample) +
                               " differs from the reverse integration constant " +
                               std::to_string(o.reverseConstant) + "; samples kept");
        return true;
    }
    bool ok = false;
    switch (h.encoding) {
    case kSeedInt16:
        ok = DecodeInt16(data, bytes, h.bigEndianData, out, h.sampleCount);
        break;
    case kSeedInt32:
        ok = DecodeInt32(data, bytes, h.bigEndianData, out, h.sampleCount);
        break;
    case kSeedFloat32:
        ok = DecodeFloat32(data, bytes, h.bigEndianData, out, h.sampleCount);
        break;
    default:
        ok = DecodeFloat64(data, bytes, h.bigEndianData, out, h.sampleCount);
        break;
    }
    if (!ok && reporter)
        reporter->Fail(at, "number of samples",
                       std::to_string(h.sampleCount) + " samples do not fit the record; record skipped");
    return ok;
}

// The bytes of a source from a moving offset on, read a block at a time: a header is looked at with the
// bytes its meaning depends on held (kLookahead where a short look does not reach), so that every test
// of a header sees what it would see in the whole file.
class RecordWindow {
public:
    // A first look at a header: its fixed part and the usual blockettes.
    static constexpr std::uint64_t kFirstLook = 256;
    // Enough for any blockette chain and the search for the next header of a record without
    // blockette 1000 (both within 2^16 bytes of the record's start).
    static constexpr std::uint64_t kLookahead = kMaxRecordLength + 2 * kFixedHeaderBytes;

    explicit RecordWindow(const ByteSource& source) : source_(source) {}

    // Holds at least want bytes from at on (all that are left when fewer); at never moves back. false
    // when the source cannot be read.
    bool Hold(std::uint64_t at, std::uint64_t want) {
        const std::uint64_t size = source_.Size();
        const std::uint64_t end = base_ + held_;
        if (at >= base_ && (end == size || at + want <= end))
            return true;
        const std::uint64_t keep = at < end ? end - at : 0;
        const std::uint64_t length = std::min(size - at, want + kBlock);
        if (buffer_.size() < length)
            buffer_.resize(static_cast<std::size_t>(length));
        if (keep > 0)
            std::memmove(buffer_.data(), buffer_.data() + (at - base_), static_cast<std::size_t>(keep));
        if (!source_.ReadAt(at + keep, buffer_.data() + keep, length - keep))
            return false;
        base_ = at;
        held_ = length;
        return true;
    }
    const unsigned char* At(std::uint64_t at) const { return buffer_.data() + (at - base_); }
    // Bytes held from at on.
    std::uint64_t Held(std::uint64_t at) const { return base_ + held_ - at; }

private:
    // Read beyond what is asked for, so that the window moves once a block; small, as the window is
    // held beside the samples.
    static constexpr std::uint64_t kBlock = std::uint64_t{1} << 14;
    const ByteSource& source_;
    std::vector<unsigned char> buffer_;
    std::uint64_t base_ = 0, held_ = 0;
};
// Room for as many more records as the rest of the file holds at the length of the one at hand, so that
// the list is not copied as it grows (a copy left behind on the heap is held beside the samples); the
// usual growth where that is less, or cannot be had. Room reserved is not touched until used.
void ReserveForRecords(std::vector<SeedRecord>& records, std::uint64_t more) {
    const std::uint64_t want = std::max<std::uint64_t>(records.size() + more + 1, 2 * records.capacity());
    if (want > records.max_size())
        return;
    try {
        records.reserve(static_cast<std::size_t>(want));
    } catch (const std::bad_alloc&) {
    }
}
} // namespace

bool IsSeedDataHeader(const unsigned char* p, std::size_t size) {
    if (size < kFixedHeaderBytes || !SequenceValid(p) || !IsQuality(p[6]))
        return false;
    if (p[7] != ' ' && p[7] != 0)
        return false;
    if (!YearDayValid(p, true) && !YearDayValid(p, false))
        return false;
    const bool be = YearDayValid(p, true);
    // Writers that round up store 10000 ticks, the next whole second.
    return p[24] <= 23 && p[25] <= 59 && p[26] <= 60 && LoadInteger(p, kTicks, be) <= 10000;
}

namespace {
// ParseSeedRecordHeader, and how many bytes from p its result depends on: the same result from any
// size of at least reach bytes (or all the bytes there are).
bool ParseRecordHeader(const unsigned char* p, std::size_t size, SeedRecordHeader& out, std::size_t& reach) {
    reach = kFixedHeaderBytes;
    if (!IsSeedDataHeader(p, size))
        return false;
    SeedRecordHeader h;
    const bool be = YearDayValid(p, true);
    h.bigEndianHeader = be;
    h.quality = static_cast<char>(p[6]);
    h.station = Code(p + 8, 5);
    h.location = Code(p + 13, 2);
    h.channel = Code(p + 15, 3);
    h.network = Code(p + 18, 2);
    const std::int64_t year = LoadInteger(p, kYear, be);
    const std::int64_t day = LoadInteger(p, kDay, be);
    const std::int64_t seconds = (DaysToYear(year) + day - 1) * 86400 + p[24] * 3600 + p[25] * 60 + p[26];
    std::int64_t ticks = LoadInteger(p, kTicks, be);
    if (!(p[36] & 0x02))
        ticks += LoadInteger(p, kCorrection, be);
    h.sampleCount = LoadInteger(p, kSamples, be);
    h.rate = SeedRate(static_cast<int>(LoadInteger(p, kFactor, be)),
                      static_cast<int>(LoadInteger(p, kMultiplier, be)));
    h.dataOffset = static_cast<int>(LoadInteger(p, kDataOffset, be));
    int microseconds = 0;
    ReadBlockettes(p, size, be, p[39], h, microseconds, reach);
    h.startMicros = seconds * 1000000 + ticks * 100 + microseconds;
    if (!h.has1000) {
        // What other readers assume of a record without blockette 1000: Steim-1 in the header's
        // order, as long as the distance to the next record.
        h.encoding = kSeedSteim1;
        h.bigEndianData = be;
        h.recordLength = FindRecordLength(p, size);
        reach = std::max<std::size_t>(reach, kMaxRecordLength + kFixedHeaderBytes);
    }
    out = std::move(h);
    return true;
}
} // namespace

bool ParseSeedRecordHeader(const unsigned char* p, std::size_t size, SeedRecordHeader& out) {
    std::size_t reach = 0;
    return ParseRecordHeader(p, size, out, reach);
}

int IdentifySeedFile(const unsigned char* head, std::size_t size, const std::string&) {
    // Bytes that are no record may come before the first one, as the reader allows.
    for (std::size_t at = 0; at + kFixedHeaderBytes <= size; ++at)
        if (IsSeedDataHeader(head + at, size - at))
            return 1;
    // A full volume begins with a volume control header: blockette 5, 8, 10, 11 or 12.
    if (size < 11 || !IsControlHeader(head, size) || head[6] != 'V')
        return 0;
    for (const char* type : {"005", "008", "010", "011", "012"})
        if (std::memcmp(head + 8, type, 3) == 0)
            return 1;
    return 0;
}

namespace {
// The walk over a file's records, from its start to its end: the place it stands at, the bytes held
// there, and what it has told and taken.
class SeedRecordWalk {
public:
    SeedRecordWalk(const ByteSource& source, ReadReporter& reporter, std::vector<SeedRecord>& out,
                   bool* found, bool samplesInFile)
        : size_(source.Size()), window_(source), reporter_(reporter), out_(out), entry_(out.size()),
          found_(found), samplesInFile_(samplesInFile) {}

    // false only when memory runs out (the records of this walk taken out again).
    bool Run() {
        *found_ = false;
        try {
            while (at_ + kFixedHeaderBytes <= size_) {
                SeedRecordHeader h;
                const Step step = ReadHeader(h);
                if (step == Step::Unreadable)
                    return true;
                if (step == Step::End)
                    break;
                if (step == Step::Record && !TakeRecord(h))
                    return true;
            }
        } catch (const std::bad_alloc&) {
            out_.resize(entry_);
            reporter_.Fail(-1, "",
                           "not enough memory for the records of " + std::to_string(size_) + " bytes");
            return false;
        }
        return true;
    }

private:
    enum class Step { Record, Again, End, Unreadable };

    // Holds want bytes at the walk's place; a source that cannot be read ends the walk with one report
    // and none of its records.
    bool Hold(std::uint64_t want) {
        if (!window_.Hold(at_, want)) {
            out_.resize(entry_);
            *found_ = false;
            reporter_.Fail(0, "", "cannot be read");
            return false;
        }
        p_ = window_.At(at_);
        held_ = static_cast<std::size_t>(window_.Held(at_));
        return true;
    }

    // The header at the walk's place, from a first look or, where its meaning reaches further, from the
    // lookahead; bytes that hold none are passed over.
    Step ReadHeader(SeedRecordHeader& h) {
        if (!Hold(RecordWindow::kFirstLook))
            return Step::Unreadable;
        std::size_t reach = 0;
        bool parsed = ParseRecordHeader(p_, held_, h, reach);
        if (parsed && reach > held_ && held_ < size_ - at_) {
            if (!Hold(RecordWindow::kLookahead))
                return Step::Unreadable;
            parsed = ParseRecordHeader(p_, held_, h, reach);
        }
        if (!parsed) {
            PassOver();
            return Step::Again;
        }
        *found_ = true;
        return CheckLength(h);
    }

    // A full volume's control record is stepped over whole; bytes that are no record (noise, a torn
    // record) a byte at a time, to the next header.
    void PassOver() {
        if (IsControlHeader(p_, held_)) {
            if (const std::int64_t l = VolumeRecordLength(p_, held_))
                logicalLength_ = l;
            if (logicalLength_ > 0) {
                at_ += static_cast<std::uint64_t>(logicalLength_);
                return;
            }
        }
        ++at_;
    }

    // Tells once that records without blockette 1000 are read as Steim-1; skips a record whose length
    // nothing tells and ends at one the file cuts short.
    Step CheckLength(const SeedRecordHeader& h) {
        if (!h.has1000 && h.recordLength > 0 && !toldFallback_) {
            toldFallback_ = true;
            reporter_.Fail(static_cast<std::int64_t>(at_), "blockette 1000",
                           "record without blockette 1000: read as Steim-1, " +
                               std::to_string(h.recordLength) + " bytes long");
        }
        if (h.recordLength <= 0) {
            reporter_.Fail(static_cast<std::int64_t>(at_), "blockette 1000",
                           "record without blockette 1000 and no record after it to tell its length; "
                           "record skipped");
            ++at_;
            return Step::Again;
        }
        if (static_cast<std::uint64_t>(h.recordLength) > size_ - at_) {
            reporter_.Fail(static_cast<std::int64_t>(at_), "record length",
                           "record of " + std::to_string(h.recordLength) + " bytes cut short after " +
                               std::to_string(size_ - at_));
            return Step::End;
        }
        return Step::Record;
    }

    // A record of numbers is decoded (into its own samples, or into the scratch buffer to check them
    // where they stay in the file) and kept; one of another encoding is reported as skipped. The walk
    // then steps over it; false when its bytes cannot be read.
    bool TakeRecord(SeedRecordHeader& h) {
        const auto step = static_cast<std::uint64_t>(h.recordLength);
        const bool numbers = IsDecodedSeedEncoding(h.encoding) && h.rate > 0.0 && h.sampleCount > 0;
        if (numbers &&
            (h.dataOffset < static_cast<int>(kFixedHeaderBytes) || h.dataOffset >= h.recordLength)) {
            reporter_.Fail(static_cast<std::int64_t>(at_ + 44), "beginning of data",
                           "data at byte " + std::to_string(h.dataOffset) +
                               " outside the record; record skipped");
        } else if (numbers) {
            if (!Hold(step))
                return false;
            SeedRecord r;
            r.offset = at_;
            r.inFile = samplesInFile_;
            std::vector<float>& samples = samplesInFile_ ? scratch_ : r.samples;
            samples.resize(static_cast<std::size_t>(h.sampleCount));
            if (DecodeRecord(p_, at_, h, &reporter_, samples.data())) {
                r.header = std::move(h);
                if (out_.size() == out_.capacity())
                    ReserveForRecords(out_, (size_ - at_) / step);
                out_.push_back(std::move(r));
            }
        } else if (h.encoding != kSeedAscii && h.sampleCount > 0 && h.rate > 0.0) {
            reporter_.Fail(static_cast<std::int64_t>(at_), "encoding",
                           h.network + "." + h.station + "." + h.location + "." + h.channel + ": encoding " +
                               std::to_string(h.encoding) + " is not decoded; record skipped");
        }
        at_ += step;
        return true;
    }

    const std::uint64_t size_;
    RecordWindow window_;
    ReadReporter& reporter_;
    std::vector<SeedRecord>& out_;
    const std::size_t entry_;
    bool* const found_;
    const bool samplesInFile_;
    std::vector<float> scratch_;     // the samples of one record, to check them
    std::int64_t logicalLength_ = 0; // of a full volume's control records
    bool toldFallback_ = false;
    std::uint64_t at_ = 0;
    const unsigned char* p_ = nullptr;
    std::size_t held_ = 0;
};
} // namespace

bool ReadSeedRecords(const ByteSource& source, ReadReporter& reporter, std::vector<SeedRecord>& out,
                     bool* found, bool samplesInFile) {
    return SeedRecordWalk(source, reporter, out, found, samplesInFile).Run();
}

bool DecodeSeedRecordInto(const ByteSource& source, const SeedRecord& record, float* out) {
    const SeedRecordHeader& h = record.header;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(h.recordLength));
    if (!source.ReadAt(record.offset, bytes.data(), bytes.size()))
        return false;
    return DecodeRecord(bytes.data(), record.offset, h, nullptr, out);
}

std::vector<SeedSegment> JoinSeedSegments(const std::vector<SeedRecord>& records) {
    std::vector<SeedSegment> segments;
    for (const SeedRecord& r : records) {
        const SeedRecordHeader& h = r.header;
        SeedSegment* join = nullptr;
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            if (it->network != h.network || it->station != h.station || it->location != h.location ||
                it->channel != h.channel || std::fabs(it->rate - h.rate) > 1e-4 * h.rate)
                continue;
            const double end = static_cast<double>(it->startMicros) + it->samples.size() * 1e6 / it->rate;
            if (std::fabs(static_cast<double>(h.startMicros) - end) <= 0.5e6 / h.rate)
                join = &*it;
            break;
        }
        if (!join) {
            SeedSegment s;
            s.network = h.network;
            s.station = h.station;
            s.location = h.location;
            s.channel = h.channel;
            s.rate = h.rate;
            s.startMicros = h.startMicros;
            segments.push_back(std::move(s));
            join = &segments.back();
        }
        join->samples.insert(join->samples.end(), r.samples.begin(), r.samples.end());
    }
    return segments;
}
