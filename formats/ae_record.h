#pragma once
// The record of one acoustic-emission event: traces tied to a location engine, the event's parameters
// as key=value text in the file header's COMMENTS ("AE#=", "M=", "x=" ... first occurrence counts) and
// per trace "loc_ind=" in its NOTE, and the AE event waveform files: ".aew" read and written, the older
// AE event files read.

#include "formats/ae_locator.h"
#include "wave/wave_data.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ByteSource;

namespace platform {
class DC;
}

class QZ_WaveDataAE : public QZ_WaveData {
public:
    // The locator may be null; the record never deletes a locator it is given.
    explicit QZ_WaveDataAE(AELocator* locator = nullptr);
    ~QZ_WaveDataAE() override;
    const char* GetRuntimeClassName() const override;
    bool CanLocateWindow() override; // false
    // An ".aew" name (any case) reads the AE waveform file, any other the older AE event file (channels
    // first .. last, 1-based; 0 and 0 all). clear > 0 replaces what the record held. 1 on success; 0,
    // the record unchanged, when the file cannot be opened, is broken (one report) or memory runs out.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
    // The two readers behind Read: they append to traces, raise the header's trace count and set the
    // event number. 1 on success; 0 (header and traces as they were) as for Read.
    int ReadEventFile(const std::string& path, FileHeader* header, TraceList* traces, std::int64_t first,
                      std::int64_t last);
    int ReadAewFile(const std::string& path, FileHeader* header, TraceList* traces);
    int ReadAeBinaryFile(const std::string& path, FileHeader* header, TraceList* traces, int first, int last);
    // The same three from a source the caller opened (its name chooses the reader and stands for the
    // file in reports).
    int ReadEventSource(const ByteSource& source, FileHeader* header, TraceList* traces, std::int64_t first,
                        std::int64_t last);
    int ReadAewSource(const ByteSource& source, FileHeader* header, TraceList* traces);
    int ReadAeBinarySource(const ByteSource& source, FileHeader* header, TraceList* traces, int first,
                           int last);

    AELocator* GetLocator() const { return locator_; }
    // The trigger settings of the linked locator's set-up; null without a locator.
    TriggerSettings* GetTriggerSettings() const {
        return locator_ ? locator_->GetTriggerSettings() : nullptr;
    }
    // A new locator of the record's own (from the installed factory) reads the set-up; true when it
    // read. Without a factory, or when the read fails, the record keeps its locator.
    bool LoadPad(const std::string& padPath);

    // The engine's event record number eventNumber into COMMENTS and the traces (picks, receivers,
    // sources: the event's or, for sourceSensor >= 0, that sensor's position; notes: sensor names).
    // False without a locator or sensor set.
    bool ApplyEventRecord(int sourceSensor);
    // Locate the event from the traces' picks, from new AR-AIC picks in samples first .. last (with
    // re-picks of the channels left out), or from automatic picks by opposite sensor pairs. The result
    // line goes into COMMENTS, sources and computed arrivals into the traces; with save the engine
    // stores the event as record eventNumber (when not negative). The event values, or null without a
    // locator (nothing changed).
    const AEEventValues* LocateFromPicks(bool save);
    const AEEventValues* PickAndLocate(int first, int last, int reserved, bool save);
    const AEEventValues* LocateHypocenter(int first, int last, int reserved, bool save);

    // The engine's current event as one line of text at (2000, y - 1000) when it used more than three
    // channels (x is not used). 0 without a locator or traces, else 1.
    int DrawEventLabel(platform::DC& dc, int x, int y);

private:
    // Trace p's receiver from the sensor set, its pick into entry p (quality |factor| x S/N).
    void PassPick(int p);
    // Every trace's pick (up to the entries); the number passed.
    int PassAllPicks();
    // The event with the record's date and time, stored back into the engine.
    AEEventValues TimedEvent();
    // Steps 1 to 5 of PickAndLocate; the residuals of the last location in residuals.
    void PickAndLocateInto(int first, int last, float* residuals);
    void FillEventTime(AEEventValues& e) const;
    void ApplySources(const AEEventValues& e, const float* residuals, int entries);
    const AEEventValues* Finish(bool save);

    AELocator* locator_ = nullptr;
    std::unique_ptr<AELocator> ownLocator_; // one made by LoadPad
    AEEventValues event_;
};

// 1 when the file may be one the AE record reads: an ".aew" name with a plausible header (at least one
// trace, a positive rate), or any other name with room for an older header.
int IdentifyAeFile(const unsigned char* head, std::size_t size, const std::string& name);

// Writes the record's traces as an ".aew" file, from each count samples from sample first (count <= 0:
// the first trace's sample count, first 0), the header from the keys in COMMENTS. Samples round
// toward zero and keep to the 16-bit range. Saved through a temporary file: 1 written, 0 not.
int WriteAewFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                 int count);
