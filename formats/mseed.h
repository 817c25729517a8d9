#pragma once
// SEED data records: the 48-byte fixed header, its blockette chain, and the decoded records of a
// miniSEED file with the contiguous segments they form.

#include "formats/reader_kit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the fixed header and blockettes 100, 1000 and 1001 of one data record say.
struct SeedRecordHeader {
    std::string network, station, location, channel; // without blanks
    char quality = 'D';
    bool bigEndianHeader = true;
    std::int64_t startMicros = 0; // microseconds since 1970-01-01, corrections applied
    double rate = 0.0;            // samples per second; 0: no samples in time (log channels)
    std::int64_t sampleCount = 0;
    int dataOffset = 0; // beginning of data, bytes from the record start
    bool has1000 = false;
    int encoding = -1;
    bool bigEndianData = true;
    std::int64_t recordLength = 0; // 2^exponent of blockette 1000, else 0
};

// Whether the 48 bytes at p are a data record's fixed header (sequence digits, quality D, R, Q or M,
// time fields in range in one of the two byte orders, ticks up to 10000); the header order is the one
// whose year (1900..2100) and day (1..366) are valid.
bool IsSeedDataHeader(const unsigned char* p, std::size_t size);
// Decodes the record at p (size bytes available from it): false when it is no data record. Blockettes
// are found by walking the chain from the first-blockette offset while offsets advance and stay
// inside the available bytes. Without blockette 1000 the record is Steim-1 in the header's order and
// its length the distance to the next data header (0 when none follows).
bool ParseSeedRecordHeader(const unsigned char* p, std::size_t size, SeedRecordHeader& out);

// The identify check of SEED files: a data record header anywhere in the first bytes (noise may come
// before it), or a SEED volume control header ("000001V ") first.
int IdentifySeedFile(const unsigned char* head, std::size_t size, const std::string& name);

// One data record of a file: decoded, or, when read with its samples left in the file, checked and
// placed only (DecodeSeedRecordInto decodes it later).
struct SeedRecord {
    SeedRecordHeader header;
    std::uint64_t offset = 0; // in the file
    std::vector<float> samples;
    bool inFile = false; // the header.sampleCount samples are still in the file
    std::int64_t SampleCount() const {
        return inFile ? header.sampleCount : static_cast<std::int64_t>(samples.size());
    }
};

// The data records of a file in file order, decoded; anything that is no data record header is stepped
// over (by the record length of a control header's volume blockette, else byte by byte up to the next
// header). A record without blockette 1000 is taken as Steim-1 in its header's byte order, as long as
// the distance to the next record (reported once). Records of an encoding that is not decoded
// (reported), ASCII records and records of rate 0 are left out; a record whose Steim frames hold too
// few samples or that does not fit its data is reported and left out, one whose last sample differs
// from its reverse integration constant is reported and kept. found is set when any data record was
// seen (false: not SEED data). Returns false, after a report, only when memory runs out. The file is
// read a block at a time. samplesInFile: each record is decoded to be checked (the same reports, the
// same records left out) but its samples are not kept, so that they can be decoded straight into
// their trace.
bool ReadSeedRecords(const ByteSource& source, ReadReporter& reporter, std::vector<SeedRecord>& out,
                     bool* found, bool samplesInFile = false);
// The header.sampleCount samples of a record read with its samples left in the file, decoded from
// source into out; false when the record no longer reads or decodes.
bool DecodeSeedRecordInto(const ByteSource& source, const SeedRecord& record, float* out);

// Contiguous runs of samples of one channel, as seismologists see them: records of the same network,
// station, location, channel and rate join when the next starts within half a sample of the end of
// the one before.
struct SeedSegment {
    std::string network, station, location, channel;
    double rate = 0.0;
    std::int64_t startMicros = 0;
    std::vector<float> samples;
};
std::vector<SeedSegment> JoinSeedSegments(const std::vector<SeedRecord>& records);
