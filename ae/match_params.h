#pragma once
// The parameter record of the template-matching detector, its runs and the event-pair correlation,
// and its parameter file ("*ML_CC_AE_pars.txt", "*MM_CC_AE_pars.txt"): a comment title, then one
// "label = value" line per parameter in a fixed order. The reader goes by line position, not by label.
//
// Times, distances and velocities are in whatever units the records carry. Folders are joined to file
// names by plain concatenation, so they carry their trailing separator.

#include <string>

struct MatchLocateParams {
    float timeShift = 0.3f;       // pair correlation: shifts tried within +-timeShift
    float timeBeforeP = 1.0f;     // correlation window start before the P pick
    float timeAfterP = 3.0f;      // window end after the P pick; magnitude window
    float intereventTime = 50.0f; // detections closer than this are one event
    float similarEventCC = 0.9f;  // kept in the file only
    float ccThreshold = 0.5f;     // lowest stacked correlation of a detection
    float snrThreshold = 2.0f;    // lowest SNR before and after the peak
    float lowerCorner = 0.1f;     // band-pass (Hz); no filtering unless below the upper corner
    float upperCorner = 3.0f;     //
    float taperHead = 0.0f;       // printed in the pair-correlation table only
    float taperTail = 0.3f;       //
    int maxEvents = 1000;         // capacity of the pair correlation's event list
    int templateCount = 1000;     // template slots; negative: loaded on demand
    int firstTemplate = -1;       // template range; -1: from the first
    int lastTemplate = -1;        // -1: to the last
    int minChannels = 4;          // least located and usable channels of a template
    int maxMid = 6;               // records located with at least this many channels are skipped
    int redo = 0;                 // re-examine records already marked detected
    float velocityX = 7.0f;       // P velocities along x, y, z
    float velocityY = 7.0f;       //
    float velocityZ = 7.0f;       //
    float searchX = 0.5f;         // half-width of the offset grid per axis
    float searchY = 0.5f;         //
    float searchZ = 0.5f;         //
    int gridX = 5;                // grid steps on each side per axis
    int gridY = 5;                //
    int gridZ = 5;                //
    int outputFlag = 2;           // >1 candidate log lines, >4 a SAC set per candidate, >5 per stack
    int firstFile = 0;            // record numbers of a scan (set by the panel, not in the file)
    int lastFile = 499;           //
    int spare = 0;                // set by the panel, not in the file
    int demean = 0;               // Pearson instead of plain correlation
    std::string templatePath;     // folder of the template records
    std::string waveformPath;     // folder of the numbered records, or a long-record path
    std::string outputPath;       // folder of the log, the catalogue and the SAC sets
};

// Every field to its default (the values above); the three paths empty.
void SetMatchLocateDefaults(MatchLocateParams& params);

// Writes the parameter file (29 lines, or 30 with the demean flag set), saved through a temporary file
// beside the path. 1 written; 0 when the file could not be written (an old file is kept).
int WriteMatchLocateParams(const std::string& path, const MatchLocateParams& params);

// Reads a parameter file (a local path or an internet address) into params by line position: a line
// without a value, or a missing line, gives that field's read default (interevent time 250, maximum Mid
// 12; the others as SetMatchLocateDefaults), never its previous value. Later lines set the redo flag
// (a line with "all" or the redo label) and the demean flag (a line with "mean"). The minimum channels
// become 4; the file numbers and the spare field are not touched. 0 when the file cannot be opened
// (params unchanged), else 1.
int ReadMatchLocateParams(const std::string& path, MatchLocateParams& params);
