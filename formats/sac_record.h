#pragma once
// The SAC record: every SAC file becomes one trace with a station built from its header, the file's
// SAC header kept on the trace.

#include "wave/wave_data.h"

#include <cstdint>
#include <string>

class QZ_WaveDataSAC : public QZ_WaveData {
public:
    QZ_WaveDataSAC();
    const char* GetRuntimeClassName() const override;
    // One binary SAC file as one more trace (clear > 0: in place of everything the record held; the two
    // numbers are not used). 1 on success; 0, the record unchanged, when the file cannot be opened, is
    // not a whole SAC file (one report) or memory runs out.
    int Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) override;
};
