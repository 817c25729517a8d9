#pragma once
// Digitizer-card file sets of a continuous AE recorder: each card's channel group in its own raw file
// ("A.dat" to "D.dat" at the end of a common name), the recording split into numbered files ("_D"
// and the number). The set is read one window of samples at a time; the window steps on until it
// holds an event by the trigger settings of the AE set-up. Layouts by name: "CHN32" four cards of 32
// channels, "CHN128" one file of 128 channels, otherwise four cards of 16 ("CHN8" 8, "CHN4" 4, with a
// 696-byte header per card for "CHN4(Kemt)"). Envelope files ("BaoLuo", "baoluo") are read whole.

#include "formats/ae_record.h"
#include "wave/wave_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

class QZ_WaveData_DSC : public QZ_WaveDataAE {
public:
    // Writes the trigger defaults (SF_KHz 3000, PreTrig 500, FWstep 1000, Depth 2048, Trg_SN 3) into
    // the locator's settings; without a locator the record keeps settings of its own.
    explicit QZ_WaveData_DSC(AELocator* locator = nullptr);
    const char* GetRuntimeClassName() const override;
    // The window [first, last) of the set named by path ([0, 0) is [0, Depth)), moved on to the first
    // window that holds an event; clear > 0 replaces the record's traces, else they are appended. 1
    // when a window was loaded; 0, the record as it was, when card A does not open, the layout or the
    // settings cannot be read (a sampling rate or depth of 0), or the window runs off the recording.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // Reads the record's path again with the window moved by step x FWstep: Read's result. action is
    // not used.
    int OpenNextEvent(int step, int action) override;

    // The readers behind Read, by layout; ReadCardSet chooses by the name. They fill the given header
    // and trace list (traces appended), keep the window, file origin, event number and path in the
    // record, and give true when a window was loaded. On false the header and list are as they were.
    bool ReadCardSet(const std::string& path, FileHeader* header, TraceList* traces, std::int64_t first,
                     std::int64_t last);
    bool ReadCardSet32(const std::string& path, FileHeader* header, TraceList* traces, std::int64_t first,
                       std::int64_t last);
    bool ReadCard128(const std::string& path, FileHeader* header, TraceList* traces, std::int64_t first,
                     std::int64_t last);

    std::int64_t GetWindowFirst() const { return windowFirst_; }
    std::int64_t GetWindowLast() const { return windowLast_; }
    std::int64_t GetFileOrigin() const { return fileOrigin_; }
    void SetFileOrigin(std::int64_t origin) { fileOrigin_ = origin; }
    // The locator's trigger settings, or the record's own without a locator.
    TriggerSettings& Trigger();

private:
    enum class Layout { FourCards, Cards32, Card128 };
    bool ReadLayout(Layout layout, const std::string& path, FileHeader* header, TraceList* traces,
                    std::int64_t first, std::int64_t last);

    std::int64_t windowFirst_ = 0;
    std::int64_t windowLast_ = 0;
    std::int64_t fileOrigin_ = 0;
    TriggerSettings own_;
};

// 1 for names holding "A.dat": the cards have no magic.
int IdentifyDscFile(const unsigned char* head, std::size_t size, const std::string& name);
