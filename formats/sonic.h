#pragma once
// Borehole sonic logs: the header of an ".org" log (text fields, data after byte 512) or of a ".hed"
// log (binary header, data in the ".WFM" file beside it), and the extraction of chosen receiver pairs
// over a depth range into a record, one trace per pair and depth level. The importer dialog shows the
// header and calls these.

#include "wave/wave_data.h"

#include <array>
#include <string>
#include <vector>

// What a log's header says.
struct SonicLogHeader {
    bool org = false;
    std::string text;                   // one "name:\tvalue\r\n" line per field
    std::vector<std::string> pairNames; // one per receiver pair of the log
    int mode = 0;
    int samples = 0;         // per waveform
    double intervalUs = 0.0; // sample interval, microseconds
    double delayUs = 0.0;
    double depthStep = 0.0;  // metres
    double startDepth = 0.0; // as the header has them, metres
    double endDepth = 0.0;
    std::string date, time, hole; // ".org" only
};

// What to extract: a depth range (metres), every skip-th level, and the pairs to take (in order 1 .. 6).
struct SonicExtraction {
    double startDepth = 0.0;
    double endDepth = 0.0;
    int skip = 1;
    std::array<bool, 6> pairs = {true, false, false, false, false, false};
};

// Reads a ".hed" header (its first 8 bytes holding "parus-4"): 1, header filled; 0, header unchanged,
// when the file cannot be opened, is not such a header or is shorter than its 23 bytes.
int ReadHedFile(const std::string& path, SonicLogHeader& header);
// Reads an ".org" header (its first 14 bytes holding "SONIC LOG") with its pair names: 1 or 0 as above.
int ReadOrgFile(const std::string& path, SonicLogHeader& header);
// The extraction's range set from a header: the smaller header depth first.
SonicExtraction ExtractionFromHeader(const SonicLogHeader& header);

// |end - start| x checked pairs / depth step / skip, truncated; 0 for a depth step or skip not above 0.
int CountSonicTraces(const SonicLogHeader& header, const SonicExtraction& extraction);

// The chosen waveforms from the ".org" file at path, or from the ".WFM" file beside the ".hed" path,
// into out (emptied first). Levels whose waveforms pass the end of the data file are left out.
// 1 when at least one trace was extracted; 0, out left empty, when the depth step or skip is not
// above 0, the header's sample count is not above 0, no pair is chosen, more than 8192 traces would
// be made, the data file cannot be opened or holds no chosen level, or memory runs out.
int ExtractOrg(const std::string& path, const SonicLogHeader& header, const SonicExtraction& extraction,
               QZ_WaveData& out);
int ExtractHed(const std::string& path, const SonicLogHeader& header, const SonicExtraction& extraction,
               QZ_WaveData& out);
// The data file of a ".hed" path: everything from its last '.' replaced by ".WFM".
std::string SonicWaveformPath(const std::string& hedPath);

// Extracts (ExtractOrg for a source whose last three characters are "ORG" in any case, else
// ExtractHed) and saves the record to outputPath: the TXT-TAB table for a name ending in "txt" in
// any case, else SEG-2 with float samples. 1 when both succeeded; 0 otherwise, and then nothing is
// written when the extraction failed.
int SaveSonicLog(const std::string& sourcePath, const SonicLogHeader& header,
                 const SonicExtraction& extraction, const std::string& outputPath);
