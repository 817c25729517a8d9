// The side files of WIN records: the recorder settings file, the hypocentre header with its
// "phase.txt" origin line, and the token reader of text side files.

#include "formats/win.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/time_calendar.h"
#include "core/url_file.h"
#include "formats/reader_kit.h"
#include "wave/hypocentre.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Leading separators and tabs are skipped, so a run of them counts as one. The character that ends
// the token is consumed with it, and a line end belongs to the token unless it is the separator.
// The result points at the closing null: it equals buffer when no token was left, and otherwise
// the token's length is the result minus buffer.
char* ReadFileToken(std::FILE* file, char* buffer, std::size_t capacity, char separator) {
    if (!buffer || capacity == 0)
        return buffer;
    std::size_t n = 0;
    int c;
    while ((c = std::fgetc(file)) != EOF && (c == separator || c == '\t')) {
    }
    // A token longer than the buffer is still read to its end. Only the first capacity - 1
    // characters are kept, so the next call starts at the next token and not in the middle of this
    // one.
    for (; c != EOF && c != separator && c != '\t'; c = std::fgetc(file))
        if (n + 1 < capacity)
            buffer[n++] = static_cast<char>(c);
    buffer[n] = '\0';
    return buffer + n;
}

namespace {

// A fixed-width text of the settings image.
std::string ImageText(const std::array<unsigned char, kWinSettingsBytes>& image, std::size_t at,
                      std::size_t width) {
    // The image holds raw bytes with no guaranteed null after a field, so the length is bounded by
    // width. A null inside the field ends the text early.
    const char* p = reinterpret_cast<const char*>(image.data() + at);
    return std::string(p, strnlen(p, width));
}

// "N3530.0000": a hemisphere letter, degrees of the given digits, then minutes.
double Coordinate(const std::string& text, const char* format, const char* negative) {
    // An empty field gives 0. The check also keeps the sign test below away from a null first
    // character, which strchr would find at the end of any string.
    if (text.empty())
        return 0.0;
    int degrees = 0;
    float minutes = 0.0f;
    // The hemisphere letter is stepped over, and the digit width in the format parts degrees from
    // minutes: "N3530.0000" with "%2d%f" gives 35 and 30.0, hence 35.5, and the same text with S
    // gives -35.5. What cannot be scanned stays 0.
    std::sscanf(text.c_str() + 1, format, &degrees, &minutes);
    const double value = degrees + minutes / 60.0;
    return std::strchr(negative, text[0]) ? -value : value;
}

} // namespace

// The image is filled first, and the channel list is then rebuilt from it. The old channels stay
// when the file cannot be opened or read, because they are cleared only after both steps succeed.
int QZ_WaveDataWin::LoadSettingsFile(const std::string& path) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    // A file longer than the image is read only up to the image's size, so the fixed array cannot
    // overflow.
    const std::uint64_t n = std::min<std::uint64_t>(source.Size(), kWinSettingsBytes);
    if (n > 0 && !source.ReadAt(0, settingsImage.data(), n))
        return 0;
    const auto word = [&](std::size_t at) {
        return static_cast<std::int32_t>(LoadBE32(settingsImage.data() + at));
    };
    channels.clear();
    secondCount = 60;
    // The settings come in two groups of three channels, each with its own rate and bit count: the
    // words at 196 to 212 serve the first group and those at 260 to 276 the second.
    const std::int32_t rates[2] = {word(196), word(260)};
    highestRate = std::max(rates[0], rates[1]);
    const std::int32_t bits[2] = {word(212), word(276)};
    const double latitude = Coordinate(ImageText(settingsImage, 464, 10), "%2d%f", "Ss");
    const double longitude = Coordinate(ImageText(settingsImage, 474, 11), "%3d%f", "Ww");
    float altitude = 0.0f;
    std::sscanf(ImageText(settingsImage, 485, 8).c_str(), "%f", &altitude);
    static const char* const kComponents[6] = {"EHZ", "EHN", "EHE", "EHZ", "EHN", "EHE"};
    for (int i = 0; i < 6; ++i) {
        // Slots 0 to 2 read their code at 200, 204 and 208, slots 3 to 5 at 264, 268 and 272. A
        // code of 0 leaves the slot out, and since the id is the list's size, the ids stay
        // consecutive without gaps.
        const std::int32_t code = word(i < 3 ? 200 + 4 * i : 264 + 4 * (i - 3));
        if (code == 0)
            continue;
        WinChannel c;
        c.id = static_cast<int>(channels.size());
        c.station = " ";
        c.component = kComponents[c.id % 6];
        c.monitorSize = 6;
        c.adBits = bits[i < 3 ? 0 : 1];
        c.sensitivity = 800.0f;
        c.unit = "m/s";
        c.period = 1.0f;
        c.damping = 0.7f;
        // Codes above 2 name no gain: taken as 0 dB.
        c.gain = code == 2 ? 20.0f : 0.0f;
        // The bit count comes straight from the file, so it is held to 0..62 before it becomes a
        // power of two. The channel itself keeps the unclamped value.
        const int steps = std::clamp(c.adBits, 0, 62);
        // The 40 is divided by the gain as an amplitude ratio and then by the number of steps.
        // With 20 dB and 24 bits that is 40 / 10 / 16777216, about 2.4e-7.
        c.stepWidth = static_cast<float>(40.0 / std::pow(10.0, c.gain * 0.05) / std::ldexp(1.0, steps));
        c.latitude = static_cast<float>(latitude);
        c.longitude = static_cast<float>(longitude);
        c.height = altitude;
        c.name = GetFileNameOfPath(path);
        channels.push_back(c);
    }
    return 1;
}

namespace {

// The kind is the case number in the switch of ReadHypocenterHeader, so the table and the switch
// must change together.
struct HeaderKey {
    const char* key;
    int kind;
};
constexpr HeaderKey kHeaderKeys[] = {{"ORIGIN_UTC :", 0}, {"ORIGIN_JST :", 1}, {"LATITUDE :", 2},
                                     {"LONGITUDE :", 3},  {"DEPTH :", 4},      {"M :", 5},
                                     {"HYPO_AREA :", 6}};

bool HasAnyOf(const char* text, const char* letters) {
    return std::strpbrk(text, letters) != nullptr;
}

} // namespace

// Works on copies of the record and the time offset and stores them once the whole header is read.
// Values the header doesn't give keep what the record held before.
int QZ_WaveDataWin::ReadHypocenterHeader(const std::string& path, HypocentreRecord& record) {
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(path);
    if (!file)
        return 0;
    double origin = 0.0;
    bool haveOrigin = false;
    float offset = timeOffset;
    HypocentreRecord r = record;
    std::string line;
    while (file->ReadString(line)) {
        if (line.size() > 256)
            line.resize(256);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // The value starts after the first colon of the line, so the colons of a clock time stay
        // inside it.
        const char* value = line.c_str() + colon + 1;
        for (const HeaderKey& k : kHeaderKeys) {
            if (line.find(k.key) == std::string::npos)
                continue;
            switch (k.kind) {
            case 0:
            case 1: {
                // The origin goes into a Julian day with the offset of its own key and is taken
                // out below with offset 0. The record's fields therefore do not depend on which of
                // the two keys the header used.
                offset = k.kind == 0 ? 0.0f : 9.0f;
                DateTimeFields f;
                ParseDateTime(value, f);
                origin = JulianDay(f, offset);
                haveOrigin = true;
                break;
            }
            case 2:
            case 3: {
                double v = 0.0;
                std::sscanf(value, "%lf", &v);
                // The letter may stand anywhere after the colon. "35.5S" gives -35.5, and so does
                // "-35.5S", because the absolute value is taken first. Without such a letter the
                // number keeps its own sign.
                const bool negative = HasAnyOf(value, k.kind == 2 ? "Ss" : "Ww");
                (k.kind == 2 ? r.latitude : r.longitude) = negative ? -std::fabs(v) : v;
                break;
            }
            case 4:
                std::sscanf(value, "%f", &r.depth);
                break;
            case 5:
                std::sscanf(value, "%f", &r.magnitude);
                break;
            default:
                break;
            }
            // The first key found settles the line, so one line sets one value at most.
            break;
        }
    }
    if (haveOrigin) {
        DateTimeFields f;
        JulianDayToFields(origin, f, 0.0f);
        r.year = static_cast<std::int16_t>(f.year);
        r.month = static_cast<std::uint8_t>(f.month);
        r.day = static_cast<std::uint8_t>(f.day);
        r.hour = static_cast<std::uint8_t>(f.hour);
        r.minute = static_cast<std::uint8_t>(f.minute);
        r.second = f.second;
    }
    // The record and the offset are set before phase.txt is written, so they stay changed even
    // when the result reports that the saving failed.
    record = r;
    timeOffset = offset;
    const std::string phase = GetFolderOfPath(path) + "phase.txt";
    return SaveThroughTemporary(phase, [&](std::FILE* f) {
        return std::fprintf(f, "%4d %02d %02d %02d %02d %.2f %.4f %.4f %.2f %.2f\n", r.year, r.month, r.day,
                            r.hour, r.minute, static_cast<double>(r.second), r.latitude, r.longitude,
                            static_cast<double>(r.depth), static_cast<double>(r.magnitude)) > 0;
    });
}

bool QZ_WaveDataWin::ReadHypocentreBeside(const std::string& path) {
    const std::string header = ReplaceExtension(path, "txt");
    // An unchanged name means that path is itself the text file, which must not be taken as its
    // own header.
    if (header == path || !FileExists(header))
        return false;
    // An existing record is filled in place, so that others sharing the pointer see the new
    // values.
    if (!readerLink)
        readerLink = std::make_shared<HypocentreRecord>();
    ReadHypocenterHeader(header, *readerLink);
    return true;
}

// Writes the keys that ReadHypocenterHeader looks for, with the same spaces before the colons.
// Without a first trace there is no source position, and nothing is written.
bool WriteHypocenterHeader(const std::string& path, const FileHeader* header, const TraceList* traces) {
    if (!header || !traces || traces->empty() || !(*traces)[0])
        return false;
    const TraceHeader& t = (*traces)[0]->GetHeader();
    const double longitude = t.SOURCE_LOCATION[0], latitude = t.SOURCE_LOCATION[1];
    return SaveThroughTemporary(path, [&](std::FILE* f) {
               std::fprintf(f, "ORIGIN_UTC : %s %s\n", HeaderText(header->ACQUISITION_DATE).c_str(),
                            HeaderText(header->ACQUISITION_TIME).c_str());
               // The hemisphere letter carries the sign, so the number is printed without one:
               // -35.5 becomes 35.5000S.
               std::fprintf(f, latitude < 0.0 ? "LATITUDE : %7.4fS\n" : "LATITUDE : %7.4fN\n",
                            std::fabs(latitude));
               std::fprintf(f, longitude < 0.0 ? "LONGITUDE : %8.4fW\n" : "LONGITUDE : %8.4fE\n",
                            std::fabs(longitude));
               // The stored height is negative below ground and in metres: -12000 is written as
               // 12km, rounded to whole kilometres.
               std::fprintf(f, "DEPTH : %.fkm\n", -t.SOURCE_LOCATION[2] / 1000.0);
               std::fprintf(f, "M : %3.1f\n", t.SOU_MAG);
               std::fputs("HYPO_AREA : here today, gone tomorrow!\n", f);
               // The stream's error flag stays set after a failed write, so one test at the end
               // covers the lines before it.
               return std::ferror(f) == 0 ? 1 : 0;
           }) == 1;
}
