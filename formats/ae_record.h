#pragma once
// The record of one acoustic-emission event: traces tied to a location engine, the event's parameters
// as key=value text in the file header's COMMENTS, and the AE event waveform files (".aew" read and
// written, the older AE event files read).

#include "wave/wave_data.h"

#include <cstdint>
#include <memory>
#include <string>

class AELocator;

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
    AELocator* GetLocator() const { return locator_; }

private:
    AELocator* locator_ = nullptr;
    std::unique_ptr<AELocator> ownLocator_; // one made by LoadPad
};
