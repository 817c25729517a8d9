#pragma once
// Running-spectrum exports: one trace is written as a SAC file, a Python script that reads it and
// plots waveform and spectrogram (or also makes sound, a picture and a video of it) is written beside
// it, and "python3" is started on the script in that folder without waiting. The scripts need numpy,
// matplotlib, obspy and scipy (and moviepy for the video); the program only writes and starts them.

#include <cstdint>
#include <string>

class QZ_WaveData;

// A Python string literal that reads back as exactly the given text: backslashes, quotes and control
// characters are escaped, other bytes are kept.
std::string PythonStringLiteral(const std::string& text);

// The script texts for a SAC file name (the bare name, read from the script's own folder).
std::string SpectrogramScriptText(const std::string& sacName, int segmentLength);
std::string SpectrogramVideoScriptText(const std::string& sacName, int segmentLength, float timeStretch);

// Writes samples first .. first + count - 1 of trace `trace` as a SAC file into the folder of path,
// "run_spect.py" beside it and starts "python3 run_spect.py" with that folder as working folder.
// Returns 1, or 0 when the SAC file or the script cannot be written or python3 cannot be started.
int WriteSpectrogramScript(QZ_WaveData& record, const std::string& path, std::int16_t trace, int first,
                           int count, int segmentLength);
// The same with "run_spect_mp4.py"; afterwards asks "Play runspec_video.webm" and opens the video
// through the shell on Yes.
int WriteSpectrogramVideoScript(QZ_WaveData& record, const std::string& path, std::int16_t trace, int first,
                                int count, int segmentLength, float timeStretch);
