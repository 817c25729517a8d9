/*
 * Builds Python scripts that draw the running spectrum of a stretch of one trace, and launches
 * them. An export runs in a fixed order: the samples are saved as a SAC file, the name they were
 * saved under is put into the script text, the text is written beside the SAC file, and python3 is
 * started in that folder. Later steps are skipped once one fails. The two texts share the
 * spectrogram call and the string quoting. Output names are fixed, so a new export into the same
 * folder overwrites the earlier scripts and pictures.
 */
#include "ae/spectrogram_scripts.h"

#include "core/paths.h"
#include "core/text.h"
#include "formats/sac_write.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/shell.h"
#include "wave/wave_data.h"

#include <cstdio>
#include <vector>

std::string PythonStringLiteral(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // The unsigned copy keeps bytes above 0x7f, such as UTF-8 parts, out of the control test
        // below; as a signed char they would be negative and count as less than 0x20.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                // Python reads exactly two hex digits after \x, so %02x keeps a following
                // character out of the escape: byte 1 before the letter b becomes \x01b, not \x1b.
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

namespace {

// Both scripts take their spectrogram call from here, so they keep the same windowing. Segments
// overlap by half, rounded down: 256 gives noverlap=128 and 255 gives 127, which stays below
// nperseg as scipy demands.
std::string SpectrogramLine(int segmentLength) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "frequencies, times, Sxx = spectrogram(data, fs=sampling_rate, nperseg=%d, noverlap=%d)\n",
                  segmentLength, segmentLength / 2);
    return buf;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the test so that the file is closed after a short write too; it can
    // fail itself when buffered data does not reach the disk.
    return std::fclose(f) == 0 && written;
}

// Writes the SAC copy into the folder of path; the bare name of the file, empty on failure.
std::string WriteSacCopy(QZ_WaveData& record, const std::string& folder, std::int16_t trace, int first,
                         int count) {
    std::string written;
    if (WriteSacTraceSelection(folder, record, first, count, {trace}, &written) < 1 || written.empty())
        return std::string();
    // The bare name is enough for the script, which runs with this folder as its working folder.
    return GetFileNameOfPath(written);
}

// Writes the script into the folder and starts python3 on it there. 1, or 0 on failure.
int WriteAndStart(const std::string& folder, const std::string& scriptName, const std::string& text) {
    // The name is appended as is, so folder has to end with a separator.
    const std::string script = folder + scriptName;
    if (!WriteText(script, text))
        return 0;
    // StartDetached reports success as 0, turned into 1 here. That covers the launch alone; errors
    // inside the script do not come back.
    return platform::StartDetached({"python3", script}, folder) == 0 ? 1 : 0;
}

} // namespace

std::string SpectrogramScriptText(const std::string& sacName, int segmentLength) {
    // The literal carries its own quotes, so it is spliced bare into read(), the label and the
    // title.
    const std::string name = PythonStringLiteral(sacName);
    std::string s;
    s += "import numpy as np\n";
    s += "import matplotlib.pyplot as plt\n";
    s += "from obspy import read\n";
    s += "from scipy.signal import spectrogram\n\n";
    s += "# 1. load SAC file\n";
    s += "st = read(" + name + ")\n";
    s += "tr = st[0]\n\n";
    s += "# 2. get waveform data\n";
    s += "data = tr.data\n";
    s += "sampling_rate = tr.stats.sampling_rate\n\n";
    s += "# 3. cakculate running spectrum (short-time FT)\n";
    s += "# spectrogram(x, fs=1.0, window=('tukey', 0.25), nperseg=None, noverlap=None,\n";
    s +=
        "#             nfft=None, detrend='constant', return_onesided=True, scaling='density', mode='psd')\n";
    s += SpectrogramLine(segmentLength);
    // Cells of zero power would give log10(0), minus infinity; 1e-15 puts them at 10 *
    // log10(1e-15) = -150 dB instead.
    s += "Sxx[Sxx == 0] = 1e-15\n\n";
    s += "# 4. plot\n";
    s += "plt.figure(figsize=(10, 6))\n";
    s += "plt.subplot(2, 1, 1)\n";
    s += "plt.plot(tr.times(), tr.data, label=" + name + ")\n";
    s += "plt.title(" + name + ")\n";
    s += "plt.legend()\n";
    s += "plt.subplot(2, 1, 2)\n";
    s += "plt.pcolormesh(times, frequencies, 10 * np.log10(Sxx), shading='auto')\n";
    s += "plt.ylabel('Frequency [Hz]')\n";
    s += "plt.xlabel('Time [sec]')\n";
    s += "plt.title('Running Spectrum (Spectrogram)')\n";
    s += "plt.colorbar(label='Power (dB)')\n";
    // The picture is saved before plt.show(), because closing the window discards the figure and a
    // later save would write an empty one.
    s += "plt.savefig(\"runspec_corbar.png\", dpi=300, bbox_inches='tight')\n";
    s += "plt.tight_layout()\n";
    s += "plt.show()\n";
    return s;
}

std::string SpectrogramVideoScriptText(const std::string& sacName, int segmentLength, float timeStretch) {
    const std::string name = PythonStringLiteral(sacName);
    std::string s;
    s += "import numpy as np\n";
    s += "import matplotlib.pyplot as plt\n";
    s += "from obspy import read\n";
    s += "from scipy.io.wavfile import write\n";
    s += "from scipy.signal import spectrogram, convolve\n";
    s += "from scipy.signal.windows import hann\n";
    s += "from moviepy.editor import ImageClip, AudioFileClip, VideoFileClip, CompositeVideoClip, "
         "ColorClip\n\n";
    s += "def apply_agc(trace, window_length):\n";
    s += "    data = trace.data.astype(float)\n";
    s += "    half = window_length // 2\n";
    s += "    out = np.zeros(len(data))\n";
    s += "    for i in range(len(data)):\n";
    s += "        lo = max(0, i - half)\n";
    s += "        hi = min(len(data), i + half + 1)\n";
    s += "        rms = np.sqrt(np.mean(data[lo:hi] ** 2))\n";
    s += "        if rms == 0:\n";
    s += "            rms = 1\n";
    s += "        out[i] = data[i] / rms\n";
    s += "    result = trace.copy()\n";
    s += "    result.data = out\n";
    s += "    return result\n\n";
    s += "# 1. load SAC file\n";
    s += "sacfile = " + name + "\n";
    s += "st = read(sacfile)\n";
    s += "tr0 = st[0]\n\n";
    s += "# 2. automatic gain control\n";
    s += "tr1 = apply_agc(tr0, window_length=500)\n\n";
    s += "# 3. get waveform data\n";
    s += "data = tr0.data\n";
    s += "sampling_rate = tr0.stats.sampling_rate\n\n";
    s += "# 4. running spectrum (short-time FT)\n";
    s += SpectrogramLine(segmentLength);
    s += "Sxx[Sxx == 0] = 1e-15\n\n";
    s += "# 5. normalise\n";
    s += "data = data / np.max(np.abs(data))\n\n";
    s += "# 6. resample to the sound rate\n";
    s += "new_sampling_rate = 44100\n";
    // With stretch 0.1 and 100 Hz data the factor is 0.1 * 441 = 44.1, so 10001 samples become
    // 441000, which play in 10 s instead of 100. The stretch is written with four decimals; one
    // below 0.00005 would turn into 0.
    s += Format("time_stretch_factor = %.4f * (new_sampling_rate / sampling_rate)\n", timeStretch);
    s += "old_x = np.arange(len(data))\n";
    s += "new_x = np.arange(0, len(data) - 1, 1 / time_stretch_factor)\n";
    s += "resampled = np.interp(new_x, old_x, data)\n\n";
    s += "# 7. carrier\n";
    s += "duration = 3.0\n";
    s += "t = np.linspace(0, duration, int(44100 * duration), endpoint=False)\n";
    s += "half_n = len(t) // 2\n";
    s += "carrier = np.zeros(len(t))\n";
    s += "carrier[:half_n] = 2 * np.sin(2 * np.pi * 1800 * t[:half_n])\n";
    s += "carrier[half_n:] = 1 * np.sin(2 * np.pi * 1600 * t[half_n:])\n";
    s += "# window = hann(len(carrier))\n";
    s += "# carrier = carrier * window\n\n";
    s += "# 8. convolution\n";
    // Full mode makes the sound longer than the resampled trace by the carrier less one sample,
    // 132299 samples or about 3 s.
    s += "sound = convolve(resampled, carrier, mode='full')\n";
    s += "sound = sound / np.max(np.abs(sound))\n\n";
    s += "# 9. sound file\n";
    s += "sound16 = np.int16(sound * 32767)\n";
    s += "write(\"runspec_sound.wav\", 44100, sound.astype(np.float32))\n\n";
    s += "# 10. picture\n";
    s += "fig, axes = plt.subplots(3, 1, figsize=(10, 6))\n";
    // Without margins the axes span the whole picture width, which the progress bar crosses in the
    // clip's duration.
    s += "fig.subplots_adjust(left=0, right=1, top=1, bottom=0, hspace=0)\n";
    s += "ax = axes[0]\n";
    s += "ax.plot(tr0.times(), tr0.data, label=" + name + ")\n";
    s += "ax.set_title(" + name + ")\n";
    s += "ax.set_xlim(tr0.times()[0], tr0.times()[-1])\n";
    s += "ticks = ax.get_xticks()\n";
    s += "ax.set_xticks(ticks[1:-1])\n";
    s += "ax.set_xticklabels(['%.1f' % v for v in ticks[1:-1]])\n";
    s += "ax.get_yaxis().set_visible(False)\n";
    s += "axes[1].plot(sound16)\n";
    s += "axes[1].axis('off')\n";
    s += "axes[2].pcolormesh(times, frequencies, 10 * np.log10(Sxx), shading='auto')\n";
    s += "axes[2].axis('off')\n";
    s += "plt.savefig(\"runspec_corbar.png\", dpi=300, bbox_inches='tight', pad_inches=0)\n\n";
    s += "# 11. clips\n";
    s += "audio_clip = AudioFileClip(\"runspec_sound.wav\")\n";
    s += "image_clip = ImageClip(\"runspec_corbar.png\").set_duration(audio_clip.duration)\n";
    s += "video_clip = image_clip.set_audio(audio_clip)\n\n";
    s += "# 12. progress bar\n";
    s += "bar_width = 5\n";
    s += "width, height = video_clip.size\n";
    s += "def add_bar(get_frame, t):\n";
    // A still image clip hands out the same array for each frame, so painting without the copy
    // would leave the earlier bars behind.
    s += "    frame = get_frame(t).copy()\n";
    s += "    x = int(t / video_clip.duration * width)\n";
    s += "    if 0 <= x < width - bar_width:\n";
    s += "        frame[:, x:x + bar_width] = (255, 0, 0)\n";
    s += "    return frame\n";
    s += "final_clip = video_clip.fl(add_bar)\n";
    s += "final_clip.write_videofile(\"runspec_video.webm\", fps=24)\n";
    s += "print(\"video_clip has been saved to'runspec_video.webm'\")\n";
    s += "input(\"Press Enter to exit...\")\n";
    return s;
}

int WriteSpectrogramScript(QZ_WaveData& record, const std::string& path, std::int16_t trace, int first,
                           int count, int segmentLength) {
    const std::string folder = GetFolderOfPath(path);
    // The script text needs the name the SAC file was really saved under, so saving comes first.
    const std::string name = WriteSacCopy(record, folder, trace, first, count);
    if (name.empty())
        return 0;
    return WriteAndStart(folder, "run_spect.py", SpectrogramScriptText(name, segmentLength));
}

int WriteSpectrogramVideoScript(QZ_WaveData& record, const std::string& path, std::int16_t trace, int first,
                                int count, int segmentLength, float timeStretch) {
    const std::string folder = GetFolderOfPath(path);
    const std::string name = WriteSacCopy(record, folder, trace, first, count);
    if (name.empty())
        return 0;
    if (!WriteAndStart(folder, "run_spect_mp4.py",
                       SpectrogramVideoScriptText(name, segmentLength, timeStretch)))
        return 0;
    // The script renders on its own while this question is open; the video exists once it has
    // finished, so Yes belongs after that. The answer does not change the result.
    if (platform::AskYesNo("Play runspec_video.webm"))
        platform::ShellOpen(folder + "runspec_video.webm");
    return 1;
}
