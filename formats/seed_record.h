#pragma once
// The SEED record: full SEED volumes (control headers and data records) and miniSEED files (data records
// only), with station positions from a station list ("wilber-stations.txt") and sensitivities from
// pole-zero files ("PZs_<net>_<sta>_<chan>...") beside the data.
//
// Channels are told apart by network, station, location and channel (a location code follows the
// station in LINE_ID, "NLHGN.00", and stands in the SAC header's khole). Records are placed by their
// start time (corrections applied) at the nearest sample, so gaps stay gaps (filled by a straight line
// between the samples either side) and repeated records do not lengthen a trace. Records whose samples
// do not decode are reported and left out; ASCII records and log channels (rate 0) give no trace.
//
// A read holds at most 64 times the samples its records decode to (and at least 2^24 samples in all):
// a channel's records beyond that are left out, a trace that would pass it when resampled keeps its
// own interval, and one that would pass it when padded to the common start keeps its own start (as
// its DELAY). A trace that starts further from the common start than the longest trace lasts is not
// padded either. Each of these, and every trace dropped, is reported.

#include "formats/mseed.h"
#include "wave/wave_data.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

// One channel of a station control header (blockette 52).
struct SeedChannel {
    char location[3] = {};
    char channel[4] = {}; // band code first, instrument code second
    std::int16_t signalUnits = 0;
    std::int16_t calibrationUnits = 0;
    double latitude = 0.0, longitude = 0.0;
    float elevation = 0.0f;
    float localDepth = 0.0f, azimuth = 0.0f, dip = 0.0f;
    std::int16_t formatId = 0;
    std::int16_t recordLengthExponent = 0;
    float sampleRate = 0.0f;
    float clockDrift = 0.0f;
    std::int16_t comments = 0;
    char stationId[9] = {}; // network and station, each without trailing blanks
    double sensitivity = 1.0;
    float sensitivityFrequency = 1.0f;
};

class QZ_WaveDataSeed : public QZ_WaveData {
public:
    QZ_WaveDataSeed();
    const char* GetRuntimeClassName() const override;
    // A name ending in "mseed" or "miniseed" (case ignored) is read as miniSEED, any other as a full
    // volume; pole-zero files are looked for in the file's folder. clear > 0 empties the record first (a NOTE
    // holding "EQ:" is kept for the volume reader's distance test); first and last are not used.
    // 1 when the file holds SEED data; 0, the record unchanged, when it cannot be opened, holds no SEED
    // data (quietly) or memory runs out. The NOTE names the file read.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // The volume read whole, its traces cut to windows: the first from starts[0] seconds after the
    // common start for lengths[0] seconds. 1, or 0 as Read.
    int ReadWindows(const std::string& path, float* starts, float* lengths) override;

    // The full volume's traces added to the record; 1 when SEED data were found, else 0.
    int ReadSeedVolume(const std::string& path, double start, double length, bool bigEndian);
    // One trace for each channel of this read: the record's trace count.
    int MapSeedComponents();
    // Index, counted from first, of the first channel of this read with that station identifier
    // (network and station), location and channel code; the number of channels of this read when
    // none matches.
    int FindChannel(int first, const std::string& stationId, const std::string& location,
                    const std::string& channel) const;

    // The miniSEED file's traces added to the record: 1 when it holds SEED data, else 0.
    int ReadMiniSeed(const std::string& path, double start, double length);
    // The files (up to the first empty name, at most 1200) as one record; the trace count.
    int ReadMiniSeedList(const std::vector<std::string>& names);
    // Stations of a "Station|Source" list appended (clear: the list emptied first): the station count
    // after reading; 0 when the file does not open or lacks the "Station|Source" line.
    int ReadStationList(const std::string& path, bool clear);
    // The first file in the folder of the last read (the current folder before any) matching pattern (shell
    // wildcards) whose validity interval, read from its name, strictly contains timeDays (Julian day); empty
    // when none does.
    std::string FindPoleZeroFile(const std::string& pattern, double timeDays) const;
    // The station of a pole-zero file appended to the station list (clear: emptied first); null when
    // the file does not open.
    CStationObj* ReadPoleZeroFile(const std::string& path, bool clear);

    const std::vector<SeedChannel>& Channels() const { return channels; }

    // Members of the volume reader.
    std::vector<SeedChannel> channels;
    int channelsOfThisRead = 0;
    char unitTable[8][16] = {};
    int encoding = 0;
    int wordOrder = 1;
    int dataRecordLength = 4096;
    int logicalRecordLength = 4096;

private:
    // What a volume's bytes held.
    struct VolumeContents {
        bool controlHeaders = false;
        int dataRecords = 0;
    };
    // The control headers and data records of a volume in bytes.
    void ReadVolumeRecords(const std::vector<unsigned char>& bytes, ReadReporter& reporter,
                           std::vector<std::vector<SeedRecord>>& data, VolumeContents& seen);
    // Handles one control blockette of a header of that type.
    void HandleBlockette(char recordType, int type, const std::string& body, int entryTraces);
    // The volume's traces from entry on filled from their channels' records, then aligned.
    void FinishVolume(int entryTraces, std::vector<std::vector<SeedRecord>>& data, ReadReporter& reporter);
    // The miniSEED records of source (named path) added to the record, as ReadMiniSeed.
    int ReadMiniSeedSource(const ByteSource& source, const std::string& path, ReadReporter& reporter);
    // Traces of miniSEED records added and the whole record finished; a read that adds no trace says
    // why. false when the traces cannot be placed. Records whose samples are still in the file are
    // decoded from source.
    bool PlaceMiniSeed(std::vector<SeedRecord>& records, ReadReporter& reporter, const ByteSource* source);
    // Builds the traces of the records into this record (the miniSEED header texts set by caller).
    bool PlaceRecords(std::vector<SeedRecord>& records, ReadReporter& reporter, const ByteSource* source);
    // The station of a new trace: the record's own, a pole-zero file's or a new default station.
    CStationObj* StationFor(const SeedRecordHeader& h, double startDays);
    struct CommonStart {
        double days = 0.0;
        std::int64_t micros = std::numeric_limits<std::int64_t>::max();
        double longest = 0.0; // seconds
    };
    CommonStart DropShortTraces(ReadReporter& reporter);
    void AlignToCommonStart(const CommonStart& c, double maxDelay, bool removeFar, ReadReporter& reporter);
    // Steps 4-9 of a miniSEED read over the whole record: grouping, short traces, alignment, headers.
    void FinishMiniSeed(ReadReporter& reporter);
    // The samples this read may hold: those of the record and of the records read, times 64, at
    // least 2^24.
    void StartSampleBudget(std::int64_t recordSamples);
    // Every trace at the finest interval, unless that passes the sample budget.
    void ResampleWithinBudget(ReadReporter& reporter);
    // A trace as the read's reports name it, "NL.HGN.00.BHZ".
    std::string TraceLabel(const QZ_WaveTrace& t) const;
    // The location codes of this read's traces in their SAC headers.
    void PutLocationsInSacHeaders();

    // Exact start of each trace placed by this read (microseconds since 1970), for the common start.
    std::map<const QZ_WaveTrace*, std::int64_t> startMicros_;
    // The location code of each trace placed by this read that has one.
    std::map<const QZ_WaveTrace*, std::string> locations_;
    // Samples the traces of this read may hold in all, and hold now.
    std::int64_t sampleLimit_ = 0, samplesHeld_ = 0;
    // Volume read state: the current station, the event of the NOTE, the last kept channel.
    std::string network_, station_;
    double eventLat_ = -1000.0, eventLon_ = 0.0, eventMag_ = 0.0;
    int lastKeptChannel_ = -1;
    // The folder of the pole-zero search (with its '/', empty for the current folder) and its file
    // names, listed once per read.
    std::string poleZeroFolder_;
    mutable std::vector<std::string> pzNames_;
    mutable bool pzListed_ = false;
    bool listedForRead_ = false;
};
