#pragma once
// The SAC record: every SAC file becomes one trace with a station built from its header, the file's
// SAC header kept on the trace. Files are read whole, as a time window or around a time, in pieces
// into another record, or several at once grouped by station.
//
// Every reader takes a path or an internet address (http, https, ftp); the byte order is that of
// SacFileIsBigEndian (formats/sac.h). A file that cannot hold the samples its header counts is
// refused with one report; a path that cannot be opened fails silently. The record is left as it was
// whenever a reader returns 0.

#include "wave/hypocentre.h"
#include "wave/wave_data.h"

#include <cstdint>
#include <string>
#include <vector>

class ByteSource;

class QZ_WaveDataSAC : public QZ_WaveData {
public:
    QZ_WaveDataSAC();
    const char* GetRuntimeClassName() const override;
    // One binary SAC file as one more trace (clear > 0: in place of everything the record held; the two
    // numbers are not used). 1 on success; 0, the record unchanged, when the file cannot be opened, is
    // not a whole SAC file (one report), the record is full or memory runs out.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Read of a source that is already open (its name stands for the path in the texts and reports).
    int ReadSource(const ByteSource& source, int clear);
    // length seconds from startDays (Julian day) as one more trace whose reference time is the window
    // start; samples past the file's end are 0. 0 also when the window holds no sample of the file.
    int ReadWindow(const std::string& path, int clear, double startDays, float lengthSeconds) override;
    // beforeSeconds (as far as the file reaches back) to afterSeconds around timeDays; the SAC b of
    // the trace is 0 at the window's first sample. A time before the file's start opens the window at
    // the file's start.
    int ReadAroundTime(const std::string& path, int clear, double timeDays, float beforeSeconds,
                       float afterSeconds) override;

    // A continuous file cut into npts / samplesPerTrace traces of that length, appended to target (its
    // header texts rewritten; no stations, no SAC headers). 1, or 0 with target unchanged.
    static int AppendSacFile(const std::string& path, QZ_WaveData& target, std::int64_t samplesPerTrace);
    // The file as one more trace of target; traces of another rate (1 / interval, rounded) are
    // resampled to this file's. 1, or 0 with target unchanged.
    static int AppendSacTrace(const std::string& path, QZ_WaveData& target);

    // The files (up to the first empty name, at most 1200) as one record grouped by station, every trace
    // on the first file's start time with leading samples where it starts later; the hypocentre of the
    // files in readerLink. Names that cannot be read are skipped. Returns the trace count; 0, the
    // record unchanged, when no file could be read.
    int ReadSacFiles(const std::vector<std::string>& names);
    // ReadSacFiles of the files of folder (ending with a separator) matching pattern, at most 1023 in
    // name order, none beginning with '.'. Returns the number of names found.
    int ReadSacFolder(const std::string& folder, const std::string& pattern);

private:
    // ReadSacFiles into this (fresh) record.
    int CollectSacFiles(const std::vector<std::string>& names);
};
