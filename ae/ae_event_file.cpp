// The AE event file: no file header, one record of 128 + 18 C bytes per event (C the channel count),
// little-endian, record n at byte n x record size. The older "aed" and "aef" layouts are converted.
//
// Header layout (offset, type, field):
//   0 u8 year-1900 | 1 u8 month | 2 u8 day | 3 u8 hour | 4 u8 minute | 5 u8 second | 6 i8 M
//   8 i32 seconds | 12 i32 microseconds | 16 f32 amplitude measure | 20 f32 magnitude
//   24, 28 f32 mechanism fit results | 32, 36, 40 f32 x, y, z | 44 f32 t0 | 48, 52, 56 f32 dX, dY, dZ
//   64 i8 mechanism code | 67 u8 type | 84 f32 CC | 88, 92 f32 snr1, snr2 | 100..108 f32 mechanism
//   112 i32 record number | 116, 120, 124 f32 velocity x, y, z; the other bytes are reserved.
// After the header: arrival, amplitude, quality, travel time (f32 x C each), polarity, order (i8 x C).
#include "ae/ae_hypo.h"

#include "core/byte_order.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "platform/prompt.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Bytes per channel after the 128-byte header. With 8 channels an "aed" record takes 128 + 7 x 8 =
// 184 bytes and an "aef" record 128 + 11 x 8 = 216.
constexpr int kAedExtra = 7;  // arrival f32, quality u8 (tenths), polarity, order
constexpr int kAefExtra = 11; // arrival f32, amplitude f32, quality u8 (tenths), polarity, order

std::string OrderMessage(int n) {
    char text[80];
    std::snprintf(text, sizeof text, "Error detected in CAEHypo::PutAEH(nAE=%d)", n);
    return text;
}

// The event file is read and written with positioned calls on its descriptor, never through the
// stream's buffer, so a record is always read as the file holds it and written in one piece.
bool ReadAt(std::FILE* f, std::int64_t offset, unsigned char* bytes, std::size_t n) {
    // A single pread may return fewer bytes than asked, so the loop goes on from where it stopped.
    // End of file counts as failure too, so a record cut short by the end of the file is never
    // handed on half filled.
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fileno(f), bytes + done, n - done, static_cast<off_t>(offset + done));
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAt(std::FILE* f, std::int64_t offset, const unsigned char* bytes, std::size_t n) {
    std::size_t done = 0;
    // Short writes are continued in the same way. On false some bytes may already be in the file,
    // which is why PutAEH restores the old content itself.
    while (done < n) {
        const ssize_t put = pwrite(fileno(f), bytes + done, n - done, static_cast<off_t>(offset + done));
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::int64_t FileLength(std::FILE* f) {
    struct stat st {};
    // A failed fstat gives 0, so callers treat such a file as empty.
    return fstat(fileno(f), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

void PutF(unsigned char* b, int offset, float v) {
    StoreLEFloat(b + offset, v);
}
void PutI32(unsigned char* b, int offset, std::int32_t v) {
    StoreLE32(b + offset, static_cast<std::uint32_t>(v));
}
float GetF(const unsigned char* b, int offset) {
    return LoadLEFloat(b + offset);
}
std::int32_t GetI32(const unsigned char* b, int offset) {
    return static_cast<std::int32_t>(LoadLE32(b + offset));
}

// True when each of the first channels entries lies in 0..channels-1. Duplicates are not looked
// for, so this does not prove that the order is a permutation.
bool OrderInRange(const AEEventRecord& r, int channels) {
    for (int j = 0; j < channels; ++j)
        if (r.order[j] < 0 || r.order[j] >= channels)
            return false;
    return true;
}

} // namespace

// Fields are stored one by one at fixed offsets, so the file depends neither on the compiler's
// struct padding nor on the machine's byte order. Reserved bytes are written back from the record,
// which lets them survive a read followed by a write. A change of any offset here must be matched
// in DecodeEventHeader.
void EncodeEventHeader(const AEEventRecord& r, unsigned char* b) {
    std::memset(b, 0, kAeHeaderSize);
    b[0] = r.year;
    b[1] = r.month;
    b[2] = r.day;
    b[3] = r.hour;
    b[4] = r.minute;
    b[5] = r.second;
    b[6] = static_cast<unsigned char>(r.M);
    b[7] = r.reserved7;
    PutI32(b, 8, r.seconds);
    PutI32(b, 12, r.microseconds);
    PutF(b, 16, r.amplitudeMeasure);
    PutF(b, 20, r.magnitude);
    PutF(b, 24, r.mechanismFit2);
    PutF(b, 28, r.mechanismFit3);
    PutF(b, 32, r.x);
    PutF(b, 36, r.y);
    PutF(b, 40, r.z);
    PutF(b, 44, r.t0);
    PutF(b, 48, r.dX);
    PutF(b, 52, r.dY);
    PutF(b, 56, r.dZ);
    std::memcpy(b + 60, r.reserved60, 4);
    b[64] = static_cast<unsigned char>(r.mechanismCode);
    std::memcpy(b + 65, r.reserved65, 2);
    b[67] = r.type;
    std::memcpy(b + 68, r.reserved68, 16);
    PutF(b, 84, r.CC);
    PutF(b, 88, r.snr1);
    PutF(b, 92, r.snr2);
    std::memcpy(b + 96, r.reserved96, 4);
    for (int k = 0; k < 3; ++k)
        PutF(b, 100 + 4 * k, r.mechanism[k]);
    PutI32(b, 112, r.recordNumber);
    PutF(b, 116, r.velocity.x);
    PutF(b, 120, r.velocity.y);
    PutF(b, 124, r.velocity.z);
}

// Mirror of EncodeEventHeader. It touches header fields only, so the channel arrays of r keep what
// they held.
void DecodeEventHeader(const unsigned char* b, AEEventRecord& r) {
    r.year = b[0];
    r.month = b[1];
    r.day = b[2];
    r.hour = b[3];
    r.minute = b[4];
    r.second = b[5];
    r.M = static_cast<std::int8_t>(b[6]);
    r.reserved7 = b[7];
    r.seconds = GetI32(b, 8);
    r.microseconds = GetI32(b, 12);
    r.amplitudeMeasure = GetF(b, 16);
    r.magnitude = GetF(b, 20);
    r.mechanismFit2 = GetF(b, 24);
    r.mechanismFit3 = GetF(b, 28);
    r.x = GetF(b, 32);
    r.y = GetF(b, 36);
    r.z = GetF(b, 40);
    r.t0 = GetF(b, 44);
    r.dX = GetF(b, 48);
    r.dY = GetF(b, 52);
    r.dZ = GetF(b, 56);
    std::memcpy(r.reserved60, b + 60, 4);
    r.mechanismCode = static_cast<std::int8_t>(b[64]);
    std::memcpy(r.reserved65, b + 65, 2);
    r.type = b[67];
    std::memcpy(r.reserved68, b + 68, 16);
    r.CC = GetF(b, 84);
    r.snr1 = GetF(b, 88);
    r.snr2 = GetF(b, 92);
    std::memcpy(r.reserved96, b + 96, 4);
    for (int k = 0; k < 3; ++k)
        r.mechanism[k] = GetF(b, 100 + 4 * k);
    r.recordNumber = GetI32(b, 112);
    r.velocity = {GetF(b, 116), GetF(b, 120), GetF(b, 124)};
}

// The buffer b must hold at least 128 + 18c bytes. Each quantity is stored for all channels before
// the next one begins. For c = 8 the arrivals start at byte 128, amplitudes at 160, qualities at
// 192, travel times at 224, polarities at 256 and orders at 264, and the record ends at 272.
void EncodeEventRecord(const AEEventRecord& r, int c, unsigned char* b) {
    EncodeEventHeader(r, b);
    unsigned char* p = b + kAeHeaderSize;
    for (int j = 0; j < c; ++j) {
        StoreLEFloat(p + 4 * j, r.arrival[j]);
        StoreLEFloat(p + 4 * (c + j), r.amplitude[j]);
        StoreLEFloat(p + 4 * (2 * c + j), r.quality[j]);
        StoreLEFloat(p + 4 * (3 * c + j), r.travelTime[j]);
        p[16 * c + j] = static_cast<unsigned char>(r.polarity[j]);
        p[17 * c + j] = static_cast<unsigned char>(r.order[j]);
    }
}

// Reads the same column layout back. The column starts depend on c, so it must be the channel
// count the record was written with; entries of r from c upwards stay unchanged.
void DecodeEventRecord(const unsigned char* b, int c, AEEventRecord& r) {
    DecodeEventHeader(b, r);
    const unsigned char* p = b + kAeHeaderSize;
    for (int j = 0; j < c; ++j) {
        r.arrival[j] = LoadLEFloat(p + 4 * j);
        r.amplitude[j] = LoadLEFloat(p + 4 * (c + j));
        r.quality[j] = LoadLEFloat(p + 4 * (2 * c + j));
        r.travelTime[j] = LoadLEFloat(p + 4 * (3 * c + j));
        r.polarity[j] = static_cast<std::int8_t>(p[16 * c + j]);
        r.order[j] = static_cast<std::int8_t>(p[17 * c + j]);
    }
}

int CAEHypo::GetEventCount() const {
    if (!eventFile_ || recordSize_ <= 0)
        return 0;
    // Integer division leaves out an incomplete record at the end: 600 bytes with records of 272
    // count as 2. The result is capped so that it fits an int.
    const std::int64_t records = FileLength(eventFile_.get()) / recordSize_;
    return records > 0x7fffffff ? 0x7fffffff : static_cast<int>(records);
}

void CAEHypo::CloseEventFile() {
    eventFile_.reset();
    eventCount_ = 0;
    readOnly_ = 0;
}

// Writes current_ as record n and returns 1, or 0 when nothing was stored. An n beyond the end is
// accepted: the file grows and the gap reads as zeros.
int CAEHypo::PutAEH(int n, bool protect) {
    const int c = std::min(sensors_.channelCount, kAeMaxChannels);
    std::FILE* f = eventFile_.get();
    if (f == nullptr || readOnly_ || n < 0)
        return 0;
    // Bit 0x20 of the type locks the event against callers that pass protect; without protect it
    // is overwritten all the same.
    if (protect && (current_.type & 0x20))
        return 0;
    // Checked before any byte is written, so a bad channel order leaves the file untouched.
    if (!OrderInRange(current_, c)) {
        platform::ShowMessage(OrderMessage(n));
        return 0;
    }
    std::vector<unsigned char> bytes(recordSize_);
    EncodeEventRecord(current_, c, bytes.data());
    const std::int64_t offset = static_cast<std::int64_t>(n) * recordSize_;
    const std::int64_t oldLength = FileLength(f);
    // Keep what the record's place held, so that a failed write can be undone.
    std::vector<unsigned char> previous;
    // Only the part of the slot that lies inside the old file can be saved. An append has nothing
    // to save and is undone by the truncation below.
    if (offset < oldLength) {
        previous.resize(static_cast<std::size_t>(std::min<std::int64_t>(recordSize_, oldLength - offset)));
        if (!ReadAt(f, offset, previous.data(), previous.size()))
            previous.clear();
    }
    if (!WriteAt(f, offset, bytes.data(), bytes.size())) {
        if (!previous.empty())
            WriteAt(f, offset, previous.data(), previous.size());
        // The failed write may have lengthened the file, so it is cut back to its old length;
        // otherwise a partial record could remain at the end.
        if (offset + recordSize_ > oldLength)
            (void)ftruncate(fileno(f), static_cast<off_t>(oldLength));
        return 0;
    }
    // Overwriting an earlier record leaves the count alone, while writing record 9 of a file with
    // 5 makes it 10.
    if (n + 1 > eventCount_)
        eventCount_ = n + 1;
    return 1;
}

// Reads record n into destination, or into current_ when destination is null. On failure the
// target and currentEvent_ stay as they were.
int CAEHypo::GetAEH(int n, AEEventRecord* destination) {
    std::FILE* f = eventFile_.get();
    if (f == nullptr || n < 0 || n >= eventCount_)
        return 0;
    const int c = std::min(sensors_.channelCount, kAeMaxChannels);
    std::vector<unsigned char> bytes(recordSize_);
    if (!ReadAt(f, static_cast<std::int64_t>(n) * recordSize_, bytes.data(), bytes.size()))
        return 0;
    AEEventRecord& out = destination ? *destination : current_;
    // Decoding starts from a copy of the target, so entries beyond the channel count keep their
    // values and the target changes in one assignment at the end.
    AEEventRecord read = out;
    DecodeEventRecord(bytes.data(), c, read);
    // A channel order out of range is reported once per offending entry, but the record is still
    // delivered; PutAEH would refuse to write it back.
    for (int j = 0; j < c; ++j)
        if (read.order[j] < 0 || read.order[j] >= c)
            platform::ShowMessage(OrderMessage(n));
    // The position in the file decides the number, whatever the stored header says.
    read.recordNumber = n;
    out = read;
    currentEvent_ = n;
    return 1;
}

// Cheaper than GetAEH when the picks are not needed: it reads 128 bytes, leaves the target's
// channel arrays alone and does not move currentEvent_.
int CAEHypo::ReadEventHeader(int n, AEEventRecord* destination) {
    std::FILE* f = eventFile_.get();
    if (f == nullptr || n < 0 || n >= eventCount_)
        return 0;
    unsigned char bytes[kAeHeaderSize];
    if (!ReadAt(f, static_cast<std::int64_t>(n) * recordSize_, bytes, kAeHeaderSize))
        return 0;
    AEEventRecord& out = destination ? *destination : current_;
    DecodeEventHeader(bytes, out);
    out.recordNumber = n;
    return 1;
}

// Rewrites each old record in the current layout and returns how many were written. It stops at
// the first read or write that fails, keeping the records done so far. An existing file at newPath
// is emptied when it is opened.
int CAEHypo::Convert(const std::string& oldPath, const std::string& newPath, bool aef) {
    const int c = std::min(sensors_.channelCount, kAeMaxChannels);
    FileHandle in = OpenFile(oldPath, "rb");
    if (!in)
        return 0;
    FileHandle out = OpenFile(newPath, "w+b");
    if (!out)
        return 0;
    const int oldSize = kAeHeaderSize + (aef ? kAefExtra : kAedExtra) * c;
    const int newSize = kAeHeaderSize + 18 * c;
    const std::int64_t count = FileLength(in.get()) / oldSize;
    std::vector<unsigned char> old(oldSize), bytes(newSize);
    int converted = 0;
    for (std::int64_t n = 0; n < count; ++n) {
        if (!ReadAt(in.get(), n * oldSize, old.data(), old.size()))
            break;
        AEEventRecord r;
        DecodeEventHeader(old.data(), r);
        const unsigned char* p = old.data() + kAeHeaderSize;
        // Quality, polarity and order are three byte columns of c entries each. They follow the
        // arrivals in "aed" and the arrivals and amplitudes in "aef".
        const unsigned char* quality = p + (aef ? 8 : 4) * c;
        for (int j = 0; j < c; ++j) {
            r.arrival[j] = LoadLEFloat(p + 4 * j);
            const auto q = static_cast<std::int8_t>(quality[j]);
            r.polarity[j] = static_cast<std::int8_t>(quality[c + j]);
            r.order[j] = static_cast<std::int8_t>(quality[2 * c + j]);
            // Quality was kept in tenths, so a byte of 45 becomes 4.5. "aed" has no amplitude, so
            // one is made from the same byte and the polarity: 45 with polarity -1 gives 45 x -1 x
            // 2000 = -90000.
            r.quality[j] = q * 0.1f;
            r.amplitude[j] =
                aef ? LoadLEFloat(p + 4 * (c + j)) : static_cast<float>(q * r.polarity[j] * 2000);
            r.travelTime[j] = 0.0f;
        }
        EncodeEventRecord(r, c, bytes.data());
        // The header bytes are copied as they stand, reserved ones included.
        std::memcpy(bytes.data(), old.data(), kAeHeaderSize);
        // Must come after the header copy, which would otherwise put the old type byte back.
        if (!aef && r.M > 3)
            bytes[67] = 1;
        if (!WriteAt(out.get(), n * newSize, bytes.data(), bytes.size()))
            break;
        ++converted;
    }
    return converted;
}

int CAEHypo::ConvertAedToAeh(const std::string& oldPath, const std::string& newPath) {
    return Convert(oldPath, newPath, false);
}

int CAEHypo::ConvertAefToAeh(const std::string& oldPath, const std::string& newPath) {
    return Convert(oldPath, newPath, true);
}

// Returns 0 when the user declines a conversion or the creation of a new file. recordSize_ must be
// set before the call, because the event count is derived from it.
int CAEHypo::OpenEventFile() {
    CloseEventFile();
    // Drops the last three characters, the extension without its dot, so a path ending in
    // "run1.pad" leads to "run1.aeh".
    const std::string base = padPath_.size() >= 3 ? padPath_.substr(0, padPath_.size() - 3) : padPath_;
    const std::string aeh = base + "aeh";
    if (!FileExists(aeh)) {
        // "aef" is tried first; it holds measured amplitudes, which "aed" lacks.
        if (FileExists(base + "aef")) {
            if (!platform::AskYesNo("Convert AEF to AEH?"))
                return 0;
            ConvertAefToAeh(base + "aef", aeh);
        } else if (FileExists(base + "aed")) {
            if (!platform::AskYesNo("Convert AED to AEH?"))
                return 0;
            ConvertAedToAeh(base + "aed", aeh);
        }
    }
    readOnly_ = 0;
    if (FileExists(aeh)) {
        eventFile_.reset(std::fopen(aeh.c_str(), "r+b"));
        if (!eventFile_) {
            // When the file cannot be opened for update it is opened for reading, and readOnly_
            // then makes PutAEH refuse every write.
            eventFile_.reset(std::fopen(aeh.c_str(), "rb"));
            readOnly_ = 1;
        }
        eventCount_ = GetEventCount();
        return 1;
    }
    if (!platform::AskYesNo(aeh + " is not exising!, create??"))
        return 0;
    eventFile_.reset(std::fopen(aeh.c_str(), "w+b"));
    eventCount_ = 0;
    return eventFile_ ? 1 : 0;
}
