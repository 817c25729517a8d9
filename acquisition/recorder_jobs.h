#pragma once
// Jobs over the numbered event files of multi-channel recorders: combinations of shot files into
// source-by-receiver records, the merge of two synchronised recorders, renumbering, the removal of an
// unused channel, folder conversions, automatic marking and the import of one AE-network experiment.
// Folders and files are arguments (folders end with the separator), the current folder never changes,
// and status texts and the loop guard go through the hooks (acquisition/folder_jobs.h). A rename never
// replaces an existing file: the file then keeps its name and the run goes on.

#include "acquisition/folder_jobs.h"

#include <string>

// Shots "<P>%06d_s%02d.sg2" (event e, source s = 1 .. N, N the first file's trace count) combined per
// event into N x N traces, saved as outFolder + "%06d.sg2" (e), "%06d.sg2 saved!" shown. Events with a
// missing file are passed over; the run ends after 101 such events in a row, or at a file holding fewer
// than N traces (that event unsaved). The number of files written; 0 too when the name is shorter than
// "000000_s01.sg2" or the first file does not read.
int CombineSourceFiles(const std::string& firstFile, const std::string& outFolder, const FolderJobHooks& hooks);

// The same files with M = N / 2: trace w M + k is the mean of trace k + M of source w + 1 and trace k
// of source w + M + 1 (w, k = 0 .. M - 1); saved as outFolder + the first file's prefix + "%06d.sg2".
int CombineCrossedHalves(const std::string& firstFile, const std::string& outFolder, const FolderJobHooks& hooks);

// The presets of the shot-pattern dialog: the explicit pattern, or with halves the sources 1 .. h and
// receivers h + 1 .. 2h (h = traceCount / 2), written "%d" then " ,%d".
struct ShootPattern {
    std::string sources;
    std::string receivers;
    std::string flag;
};
ShootPattern ShootPatternPreset(bool halves, int traceCount);

// Pairs of "%06d.sg2" of two recorders numbered from 000000 merged (the second's traces after the
// first's) into outFolder + "%06d.sg2" from 000000, status "1:%d 2:%d ==> %d", the guard after each.
// A missing second file is looked for further on and ends the run once it lies 100 numbers ahead;
// 100 missing numbers of the first recorder in a row end it too. The number of files written.
int CombineTwoSystems(const std::string& folder1, const std::string& folder2, const std::string& outFolder,
                      const FolderJobHooks& hooks);

// Closes the gaps of the series from firstFile ("<P>%06d.<ext>"; marked: "<P>X_%06d.<ext>") by renaming
// to "<P>%06d.<ext>" from 000000, "Renumber %d to %d" shown; the guard before each number; numbers are
// looked at while the number less the next new one stays below 60000. The number of files renamed; 0
// when the name is shorter than its pattern.
int RenumberFiles(const std::string& firstFile, bool marked, const FolderJobHooks& hooks);

// Every "*.sg2" of the folder without its fifth trace, saved over itself in its own sample code;
// "Converting %s.. Click to stop!" before each, the guard after each save. The number saved.
int RemoveUnusedTraces(const std::string& folder, const FolderJobHooks& hooks);

// Every "*.sg2" of the folder saved as tab-separated text beside it (".txt"), the NOTE the start time of
// trace 0 when it lies after 1900; the guard after each; "Converting SG2 to TXT completed!" at the end.
int ConvertSeg2FolderToText(const std::string& folder, const FolderJobHooks& hooks);

// "%06d.sg2" of the folder from 000000 classified while the number stays within 1000 of the last file
// found: class 2 renamed "X_%06d.sg2", class 1 "S_%06d.sg2" (new name shown). window: the classifier's
// window (0 its default). The number renamed.
int AutoMarkFolder(const std::string& folder, int window, const FolderJobHooks& hooks);

// The seven files "br01f01a.ae" .. "br01f01g.ae" of the folder as 500 events of 14 traces saved as
// SEG-2 folder + "%06d.sg2" in the record's save format (32-bit float). Ends when a file does not open, its
// length exponent p lies outside 1 .. 20 or an event does not read whole (the events written stay).
// The number of events written.
int ImportCsb(const std::string& folder);

// The windows of the continuous record, from the long-record reader's first window on, each next
// window right after the last: every window the classifier does not call noise (class 2) saved as
// outFolder + "%06d.sg2" (16-bit), "AENo. %d saved" and the guard after each. The number written.
int ContinuousToEvents(const std::string& lngPath, const std::string& outFolder, const FolderJobHooks& hooks);

// Event files "%06d.sg2" from 3559 of inFolder with their start time moved by 141022.955562 s, saved
// under their names into outFolder; the guard after each; ends once more than 1000 numbers failed.
int ShiftEventTimes(const std::string& inFolder, const std::string& outFolder, const FolderJobHooks& hooks);

// One line per field i of the first row of a comma-separated file of at least two rows: field i of row
// 0, " 0, 0, 0 ", field i of row 1. The number of lines written; 0 when nothing was written.
int ConvertCsvPairs(const std::string& inPath, const std::string& outPath);
