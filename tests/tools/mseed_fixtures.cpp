// mseed_fixtures FOLDER
// Writes the small miniSEED files of tests/data/mseed/ that show a reader fault: records packed by
// libmseed (Steim-2, 512 bytes, big-endian), some then changed byte by byte where libmseed would not
// write such a record (say the comments), and beside each file what libmseed itself reads from it, in
// the form of the other ".ref.txt" files (one "TRACE" line per contiguous trace, then its samples).

#include <libmseed.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void Collect(char* record, int length, void* out) {
    auto* bytes = static_cast<Bytes*>(out);
    bytes->insert(bytes->end(), record, record + length);
}

struct Channel {
    const char* network;
    const char* station;
    const char* location;
    const char* channel;
    const char* start; // "2019-01-01T00:00:00.000000"
    double rate;
    int samples;
    int encoding = DE_STEIM2;
};

// The records of one channel: a ramp with a bend, so that every record holds several differences.
Bytes Pack(const Channel& c, bool addBlockette1001 = false) {
    std::vector<std::int32_t> x(static_cast<std::size_t>(c.samples));
    for (int i = 0; i < c.samples; ++i)
        x[static_cast<std::size_t>(i)] = 1000 + 7 * i - (i * i) % 13;
    Bytes bytes;
    MSRecord* msr = msr_init(nullptr);
    std::snprintf(msr->network, sizeof msr->network, "%s", c.network);
    std::snprintf(msr->station, sizeof msr->station, "%s", c.station);
    std::snprintf(msr->location, sizeof msr->location, "%s", c.location);
    std::snprintf(msr->channel, sizeof msr->channel, "%s", c.channel);
    msr->starttime = ms_timestr2hptime(const_cast<char*>(c.start));
    msr->samprate = c.rate;
    msr->reclen = 512;
    msr->encoding = static_cast<std::int8_t>(c.encoding);
    msr->byteorder = 1;
    msr->datasamples = x.data();
    msr->numsamples = c.samples;
    msr->sampletype = 'i';
    if (addBlockette1001) {
        blkt_1001_s b{};
        msr_addblockette(msr, reinterpret_cast<char*>(&b), sizeof b, 1001, 0);
    }
    std::int64_t packed = 0;
    msr_pack(msr, &Collect, &bytes, &packed, 1, 0);
    msr->datasamples = nullptr;
    msr_free(&msr);
    return bytes;
}

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool Write(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// What libmseed reads from the file: its records gathered into contiguous traces.
bool WriteReference(const std::string& path) {
    MSTraceGroup* group = mst_initgroup(nullptr);
    MSRecord* msr = nullptr;
    int status;
    while ((status = ms_readmsr(&msr, path.c_str(), 0, nullptr, nullptr, 1, 1, 0)) == MS_NOERROR)
        mst_addmsrtogroup(group, msr, 0, -1.0, -1.0);
    ms_readmsr(&msr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    std::FILE* f = std::fopen((path + ".ref.txt").c_str(), "w");
    if (!f)
        return false;
    for (MSTrace* t = group->traces; t; t = t->next) {
        char start[64];
        ms_hptime2isotimestr(t->starttime, start, 1);
        std::fprintf(f, "TRACE %s.%s.%s.%s start=%s rate=%.10g samples=%lld type=%c\n", t->network, t->station,
                     t->location, t->channel, start, t->samprate, static_cast<long long>(t->numsamples),
                     t->sampletype);
        for (std::int64_t i = 0; i < t->numsamples; ++i)
            std::fprintf(f, "%d\n", static_cast<const std::int32_t*>(t->datasamples)[i]);
    }
    mst_freegroup(&group);
    return std::fclose(f) == 0 && status == MS_ENDOFFILE;
}

bool Make(const std::string& folder, const char* name, const Bytes& bytes, bool reference = true) {
    const std::string path = folder + "/" + name;
    if (!Write(path, bytes) || (reference && !WriteReference(path))) {
        std::fprintf(stderr, "mseed_fixtures: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mseed_fixtures FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = argv[1];
    bool ok = true;

    // Two channels of one station whose records begin 16 months apart.
    ok = Make(folder, "far_apart.mseed",
              Join({Pack({"XX", "FAR", "", "HHZ", "2019-01-01T00:00:00.000000", 100.0, 100}),
                    Pack({"XX", "FAR", "", "HHN", "2020-05-01T00:00:00.000000", 100.0, 100})})) &&
         ok;

    // A channel of 10^-7 samples per second (rate factor -10000, multiplier -1000, set by hand: the
    // packer writes no such rate) beside two of 10 per second, the second 5e7 s later.
    Bytes coarse = Pack({"XX", "MIX", "", "LHZ", "2010-01-01T00:00:00.000000", 1.0, 12});
    Put16(coarse, 32, static_cast<std::uint16_t>(-10000));
    Put16(coarse, 34, static_cast<std::uint16_t>(-1000));
    ok = Make(folder, "coarse_beside_fine.mseed",
              Join({coarse, Pack({"XX", "MIX", "", "HHZ", "2010-01-01T00:00:00.000000", 10.0, 12}),
                    Pack({"XX", "MIX", "", "HHN", "2011-08-02T16:53:20.000000", 10.0, 12})})) &&
         ok;

    // Two records of one 100 Hz channel, the second 100 days after the first.
    ok = Make(folder, "gap_across_days.mseed",
              Join({Pack({"XX", "GAP", "", "HHZ", "2021-01-01T00:00:00.000000", 100.0, 100}),
                    Pack({"XX", "GAP", "", "HHZ", "2021-04-11T00:00:00.000000", 100.0, 100})})) &&
         ok;

    // 128 bytes that are no record (libmseed steps over such bytes in pieces of 128) before the records.
    Bytes noise(128);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>("not a record; "[i % 14]);
    ok = Make(folder, "noise_first.mseed",
              Join({noise, Pack({"XX", "NOI", "00", "BHZ", "2015-06-01T12:00:00.000000", 20.0, 400})})) &&
         ok;

    // A record of 10000 ticks (the next whole second, as writers that round up store it) whose
    // blockette 1001 adds 50 microseconds: libmseed packs 12:00:00.9999 with a blockette 1001 of 0 us,
    // then the ticks and microseconds are set by hand.
    Bytes ticks = Pack({"XX", "TIK", "", "HHZ", "2016-02-29T12:00:00.999900", 100.0, 100}, true);
    Put16(ticks, 28, 10000);
    {
        const std::size_t b1000 = static_cast<std::size_t>(ticks[46] << 8 | ticks[47]);
        for (std::size_t at = b1000; at + 6 <= 512;) {
            const unsigned type = static_cast<unsigned>(ticks[at] << 8 | ticks[at + 1]);
            if (type == 1001) {
                ticks[at + 5] = 50;
                break;
            }
            const std::size_t next = static_cast<std::size_t>(ticks[at + 2] << 8 | ticks[at + 3]);
            if (next <= at)
                break;
            at = next;
        }
    }
    ok = Make(folder, "ticks_10000.mseed", ticks) && ok;

    // Steim-1 records whose blockettes are taken away by hand (no blockette follows the fixed
    // header: count 0, first blockette 0), as old writers left them.
    Bytes bare = Pack({"XX", "OLD", "", "SHZ", "1999-09-09T09:09:09.000000", 50.0, 600, DE_STEIM1});
    for (std::size_t at = 0; at + 512 <= bare.size(); at += 512) {
        bare[at + 39] = 0;
        Put16(bare, at + 46, 0);
    }
    ok = Make(folder, "no_blockette_1000.mseed", bare) && ok;

    // One channel at two locations, and a channel of 5 samples beside them.
    ok = Make(folder, "two_locations.mseed",
              Join({Pack({"XX", "LOC", "00", "BHZ", "2018-03-03T03:03:03.000000", 40.0, 200}),
                    Pack({"XX", "LOC", "10", "BHZ", "2018-03-03T03:03:03.000000", 40.0, 200}),
                    Pack({"XX", "LOC", "00", "BHN", "2018-03-03T03:03:03.000000", 40.0, 5})})) &&
         ok;
    return ok ? 0 : 1;
}
