#include "ae/match_params.h"

#include "core/c_locale.h"
#include "core/save_file.h"
#include "core/text_scan.h"
#include "core/url_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Long enough for a line with a long folder path; a shorter buffer would split such a line in two and
// shift every later value one field.
constexpr int kLineCapacity = 4096;

// The redo line as written; older files mark it by the word "all" instead.
constexpr const char* kRedoLabel = "Redo pre-detected ev";

} // namespace

void SetMatchLocateDefaults(MatchLocateParams& params) {
    params = MatchLocateParams{};
}

int WriteMatchLocateParams(const std::string& path, const MatchLocateParams& p) {
    ScopedCLocale c;
    return SaveThroughTemporary(path, [&p](std::FILE* f) {
        std::fprintf(f, "!Parameters for template-matching of lab AEs\n");
        std::fprintf(f, "       P velocity Vx = %.2f\n", p.velocityX);
        std::fprintf(f, "       P velocity Vy = %.2f\n", p.velocityY);
        std::fprintf(f, "       P velocity Vz = %.2f\n", p.velocityZ);
        std::fprintf(f, "          Time shift = %.2f\n", p.timeShift);
        std::fprintf(f, "       Time before P = %.2f\n", p.timeBeforeP);
        std::fprintf(f, "        Time after P = %.2f\n", p.timeAfterP);
        std::fprintf(f, "     Interevent time = %.0f\n", p.intereventTime);
        std::fprintf(f, "         Tenper head = %.2f\n", p.taperHead);
        std::fprintf(f, "         Tenper tail = %.2f\n", p.taperTail);
        std::fprintf(f, "    Lower corn freq. = %.2f\n", p.lowerCorner);
        std::fprintf(f, "    Upper corn. freq = %.2f\n", p.upperCorner);
        std::fprintf(f, " CC def. similar evt = %.2f\n", p.similarEventCC);
        std::fprintf(f, "       Threshold CC  = %.2f\n", p.ccThreshold);
        std::fprintf(f, "       Threshold SNR = %.2f\n", p.snrThreshold);
        std::fprintf(f, "Searching distance X = %.2f\n", p.searchX);
        std::fprintf(f, "Searching distance Y = %.2f\n", p.searchY);
        std::fprintf(f, "Searching distance Z = %.2f\n", p.searchZ);
        std::fprintf(f, "       Grid number X = %d\n", p.gridX);
        std::fprintf(f, "       Grid number Y = %d\n", p.gridY);
        std::fprintf(f, "       Grid number Z = %d\n", p.gridZ);
        std::fprintf(f, "       Template path = \"%s\"\n", p.templatePath.c_str());
        std::fprintf(f, "    AE waveform path = \"%s\"\n", p.waveformPath.c_str());
        std::fprintf(f, "         Output path = \"%s\"\n", p.outputPath.c_str());
        // A range is written whenever one is set, so that a single template or an open-ended range
        // reads back too.
        if (p.firstTemplate != -1 || p.lastTemplate != -1)
            std::fprintf(f, " Number of templates = %d iTS=%d iTE=%d\n", p.templateCount, p.firstTemplate,
                         p.lastTemplate);
        else
            std::fprintf(f, " Number of templates = %d\n", p.templateCount);
        std::fprintf(f, " Max. number of evts = %d\n", p.maxEvents);
        std::fprintf(f, "         Output flag = %d\n", p.outputFlag);
        std::fprintf(f, "         Maximum Mid = %d\n", p.maxMid);
        std::fprintf(f, "%s = %d\n", kRedoLabel, p.redo);
        if (p.demean != 0)
            std::fprintf(f, "      Demean windows = %d\n", p.demean);
        return std::ferror(f) ? 0 : 1;
    });
}

int ReadMatchLocateParams(const std::string& path, MatchLocateParams& p) {
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(path, kOpenRead);
    if (!file)
        return 0;
    ScopedCLocale c;
    std::vector<char> buffer(kLineCapacity);
    char* line = buffer.data();
    // The next value line; an empty text once the lines run out, so that every later field takes its
    // read default.
    auto next = [&]() -> const char* {
        if (ReadDataLine(line, *file, kLineCapacity))
            return line;
        line[0] = '\0';
        return line;
    };
    auto f = [&](float fallback) { return ScanFloatAfterKey(next(), "=", fallback); };
    auto i = [&](int fallback) { return ScanIntAfterKey(next(), "=", fallback); };
    auto s = [&]() { return ScanStringAfterKey(next(), "=", std::string()); };

    p.velocityX = f(7.0f);
    p.velocityY = f(7.0f);
    p.velocityZ = f(7.0f);
    p.timeShift = f(0.3f);
    p.timeBeforeP = f(1.0f);
    p.timeAfterP = f(3.0f);
    p.intereventTime = f(250.0f);
    p.taperHead = f(0.0f);
    p.taperTail = f(0.3f);
    p.lowerCorner = f(0.1f);
    p.upperCorner = f(3.0f);
    p.similarEventCC = f(0.9f);
    p.ccThreshold = f(0.5f);
    p.snrThreshold = f(2.0f);
    p.searchX = f(0.5f);
    p.searchY = f(0.5f);
    p.searchZ = f(0.5f);
    p.gridX = i(5);
    p.gridY = i(5);
    p.gridZ = i(5);
    p.templatePath = s();
    p.waveformPath = s();
    p.outputPath = s();
    const char* templates = next();
    p.templateCount = ScanIntAfterKey(templates, "=", 1000);
    p.firstTemplate = ScanIntAfterKey(templates, "iTS=", -1);
    p.lastTemplate = ScanIntAfterKey(templates, "iTE=", -1);
    p.maxEvents = i(1000);
    p.outputFlag = i(2);
    p.maxMid = i(12);
    p.minChannels = 4;

    // The flags of the later lines keep what they read; a file without them gives 0.
    p.redo = 0;
    p.demean = 0;
    while (ReadDataLine(line, *file, kLineCapacity)) {
        if (std::strstr(line, "all") || std::strstr(line, kRedoLabel))
            p.redo = ScanIntAfterKey(line, "=", 0);
        else if (std::strstr(line, "mean"))
            p.demean = ScanIntAfterKey(line, "=", 0);
    }
    return 1;
}
