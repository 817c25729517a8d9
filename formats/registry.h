#pragma once
// The one road from a file name to a record: the program's ordered name rules choose the record class,
// the class's identify check guards the read, files the rules cannot place are identified by their
// contents, and writers are chosen by the name's ending. The document's open road, the folder conversions and
// the tools all go through here.

#include "wave/wave_data.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// How a chosen record is read.
enum class ReadRoad {
    Read,       // the record's Read (clear, whole file)
    OnlineGse,  // the online GSE2.1 sample
    OnlineSac,  // the online SAC sample files
    Continuous, // a continuous record of several stations ("..." in the name)
    DroppedSac, // several dropped SAC files ("SACS" in the name)
    AppendSac,  // a continuous SAC file ("ctn" in the name), appended in pieces
    LongRecord, // a long record of 16-bit words, read by AE number
    Segy,       // the SEG-Y reader into the record's header and traces
};

struct RecordChoice {
    std::string className; // the record class the rules choose
    ReadRoad road = ReadRoad::Read;
    bool usesLocator = false; // the class is bound to the document's AE locator
    bool available = false;   // this build can read it
};

// The class and road the open road's rules give for a name, in their order: "ONLINE#1" and "ONLINE#2"
// at the end (case ignored), "..." after the start, a file name "SACS#" and digits after a folder (the
// main frame's name for several dropped SAC files), ".sacs" or ".SACs" after the start, then by
// "txt-fmt", "A.dat", the number in the last two characters and the upper-cased last three characters.
RecordChoice ChooseRecordClass(const std::string& path);

// A record opened from a file: the record (null on failure), the class chosen, and on failure the text
// of the reader's report, or what kept the file from being read.
struct OpenedRecord {
    std::unique_ptr<QZ_WaveData> record;
    std::string className;
    std::string error;
};

// Where the online samples are read from: "ONLINE#1" is the one GSE2.1 file at gse, "ONLINE#2" the SAC
// files at sac read as one record (ReadSacFiles). The addresses are asked for at each open.
struct OnlineSampleAddresses {
    std::string gse;
    std::vector<std::string> sac;
};
// Installs what gives the addresses; without one (the default) both samples fail to open.
void SetOnlineSampleSource(std::function<OnlineSampleAddresses()> source);

// Installs what gives the names of the last drop of several files (sorted, ended by an empty name), which
// the dropped-SAC road reads as one SAC record; without one (the default) that road opens nothing.
void SetDroppedFileSource(std::function<std::vector<std::string>()> source);

// Chooses by name, checks the file's first bytes with the class's identify check, creates the record,
// sets its path and "Converted by Kelmu" as its comment, and reads it. A name whose ending no reader
// knows, and a file that the chosen class's check refuses, are opened by their contents
// (OpenRecordByContent), and so is a file the class fails to read without a report (a file of another
// kind that passed its check); when no check accepts them either, error says so (for an unknown ending with
// the endings the program reads). A folder, an empty file and one that cannot be opened fail saying so. The
// reader's report still reaches the current sink; the first one is also in error. Every reader gets
// the file opened here (ScopedSourceHandOver), so a file is opened once. A class this build cannot
// read fails with "<class> not available". The online samples name no file: they are read from
// their addresses, and one that cannot be read opens nothing; nor does the name of a drop of SAC files,
// read from the dropped list. A window of several WIN stations,
// "<folder>...yymmddhhmi_n", names no file: it is read from the station folders under folder, n minutes
// from the one given.
OpenedRecord OpenRecordFile(const std::string& path);

// A file opened by its contents alone: the readers' content checks in turn (SEG-2, SEED, GSE2.1, K-NET,
// EVT, SEG-Y, SAC sets, SAC, WIN, WIN32) on its first bytes, the class named except left out; the first
// that accepts reads it. The record is null when none accepts (error empty) or when that read fails
// (error its report).
OpenedRecord OpenRecordByContent(const std::string& path, const std::string& except = std::string());

// The endings the open road reads, for messages and the Open dialog.
std::string KnownEndingsText();

// The writer chosen by the name's last three characters: "TXT" text, "GSE" GSE2.1, "SAC" one SAC file
// per trace, "ACS" a SAC set, anything else SEG-2.
struct WriterChoice {
    std::string name;       // "TXT", "GSE", "SAC", "SACS", "SEG2"
    bool available = false; // this build can write it
    // Writes the record (variant, first sample and sample count as SaveAs takes them): 1 written, 0 not.
    int (*write)(QZ_WaveData& record, const std::string& path, int variant, int first, int count) = nullptr;
};
WriterChoice ChooseWriter(const std::string& path);
