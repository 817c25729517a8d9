#pragma once
// Writing a record as SAC files, one file per trace, named by start time, station and channel; and
// bringing a record's SAC headers up to date with its start time, stations and hypocentre.
//
// Samples are written as stored value x DESCALING_FACTOR x 1000000, so that a trace read from SAC is
// written back with its file values. Names taken from a file (station, network, channel) never leave
// the output folder: separators and ".." in them become '_'.

#include "wave/wave_data.h"

#include <cstdint>
#include <string>
#include <vector>

// A part of an output name taken from a file: separators and ".." become '_', and so does a dot at
// either end (so that joining parts with dots cannot make one).
std::string SafeFileNamePart(std::string part);

// Samples first .. first + count - 1 (count <= 0: to the end) of the traces that which selects (< 0:
// all; a position: that trace; -2: all, into the one file named by folder) as files in folder (used as
// given, so normally ending with a separator). The station, event and orientation fields go into each
// trace's SAC header (made when missing); the window's own npts, b and time fields only into the file.
// Returns the number of files written, divided by 3.
int WriteSacFiles(const std::string& folder, QZ_WaveData& record, int first, int count, int which);
// The same, returning the plain number of files written; attempted (may be null) receives the number of
// files the traces called for, so that a caller can tell whether every one was written.
int CountSacFilesWritten(const std::string& folder, QZ_WaveData& record, int first, int count, int which,
                         int* attempted);

// The listed traces as files named by the record's start time with milliseconds; samples first ..
// count - 1. Without lastName a trace whose NOTE holds "saved to sac" is skipped and the others are
// noted so; with it every listed trace is written and lastName receives the last file's name.
// Returns the number of files written.
int WriteSacTraceSelection(const std::string& folder, QZ_WaveData& record, int first, int count,
                           const std::vector<std::int16_t>& positions, std::string* lastName);

// npts samples with the network, station and channel of a code ("NNSSSCCC", "NNSSSSCCC" or
// "NNSSSSSCCC"); the reference time is start (Julian day). 1, or 0 when the file cannot be written.
int WriteSacFromCode(const std::string& path, const float* samples, const std::string& code, int npts,
                     float delta, double start);

// Moves the record's start by hours (and onto time, when that is within 10 s, shifting the samples by
// whole samples at rate), then fills every trace's SAC header with the start time, the station and
// the hypocentre. Returns the trace count.
int SyncSacHeadersToTime(QZ_WaveData& record, float hours, int rate, double time);
