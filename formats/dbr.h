#pragma once
// Eight-file recorder sets: a folder with "Configuration.ini" (start time, number of records, input
// ranges, read by line position) and up to eight channel files "DAT%02d-01.dbr" (or "DATA%1d-01.dbr"),
// each holding two channels of 16-bit samples for every record. The set reads as one record of 16
// traces; its records (events) are loaded one at a time into those traces.

#include "formats/reader_kit.h"
#include "wave/wave_data.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QZ_WaveData_dbr : public QZ_WaveData {
public:
    static constexpr int kFiles = 8;
    static constexpr int kChannelsPerFile = 2;
    static constexpr int kTraces = kFiles * kChannelsPerFile;
    static constexpr std::int64_t kSamplesPerRecord = 1024;
    static constexpr std::int64_t kSamplingRate = 10000000;
    static constexpr std::int64_t kPretrigger = 256;
    static constexpr std::int64_t kRecordBytes = 32 + kSamplesPerRecord * 2 * kChannelsPerFile; // 4128

    QZ_WaveData_dbr();
    const char* GetRuntimeClassName() const override;
    // With an empty path: LoadEvent(first). Otherwise the set of the path's folder through
    // ReadChannelFiles with record first. clear and last are not used.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Record index of the set into the 16 traces: 1 when loaded; 0, nothing changed, when the index is
    // outside 0 .. records - 1 or a channel file does not hold the whole record.
    int LoadEvent(int index) override;
    // eventNumber + step when it lies inside the set (LoadEvent's result), else 0. action is not used.
    int OpenNextEvent(int step, int action) override;

    // Reads the configuration of the path's folder, opens the channel files and makes the traces;
    // then loads record index (index < 0: nothing loaded, 1). 0, the record unchanged, when the
    // configuration does not open or holds an input range beyond +-2147483 (reported), no channel
    // file opens or the record does not load.
    int ReadChannelFiles(const std::string& path, std::int64_t index);

    std::int64_t GetRecordCount() const { return records_; }
    double GetStartDay() const { return startDay_; }
    int GetRangeMax(int trace) const { return rangeMax_[static_cast<std::size_t>(trace)]; }

private:
    struct Configuration {
        int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
        std::int64_t records = 0;
        std::array<int, kFiles> rangeMv{}; // value x 500
        int badRangeLine = 0;              // the first line whose range x 1000 is no int, else 0
    };
    static Configuration ReadConfiguration(std::FILE* file, int* traces);

    std::array<ByteSource, kFiles> files_;
    std::vector<unsigned char> buffers_[kFiles];
    std::int64_t records_ = 0;
    std::array<int, kTraces> rangeMax_{};
    std::array<int, kTraces> rangeMin_{};
    std::array<double, kTraces> scale_{}; // mV per count
    double startDay_ = 0.0;
};

// 1 for names ending "dbr" (any case): the set has no magic.
int IdentifyDbrFile(const unsigned char* head, std::size_t size, const std::string& name);
