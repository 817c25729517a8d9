// Stepping through WIN minute files, windows of several minutes from a continuous-record tree, and
// WIN32 continuous files named by their first minute.

#include "formats/win.h"

#include "core/paths.h"
#include "core/time_calendar.h"
#include "formats/trace_commit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A minute of a WIN name. The arithmetic goes through Julian days, so that minutes, hours, days,
// months and years all carry.
struct Minute {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0; // two-digit year
};

Minute AddMinutes(const Minute& m, long minutes) {
    const double jd =
        JulianDay(2000 + m.year, m.month, m.day, m.hour, m.minute, 0.001f, 0.0f) + minutes / 1440.0;
    int y, mo, d, h, mi;
    float sec;
    JulianDayToDate(jd, y, mo, d, h, mi, sec, 0.0f);
    return {((y % 100) + 100) % 100, mo, d, h, mi};
}

std::string MinuteText(const Minute& m) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", m.year, m.month, m.day, m.hour, m.minute);
    return text;
}

bool ParseMinuteText(const std::string& text, Minute& m) {
    if (text.size() < 10)
        return false;
    for (int i = 0; i < 10; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return std::sscanf(text.c_str(), "%2d%2d%2d%2d%2d", &m.year, &m.month, &m.day, &m.hour, &m.minute) == 5;
}

// "yymmdd/yymmddhh/yymmddhh.mi" of a minute.
std::string MinuteFileName(const Minute& m) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d%02d%02d/%02d%02d%02d%02d/%02d%02d%02d%02d.%02d", m.year, m.month,
                  m.day, m.year, m.month, m.day, m.hour, m.year, m.month, m.day, m.hour, m.minute);
    return text;
}

constexpr std::size_t kMinuteTail = 27; // "yymmdd/yymmddhh/yymmddhh.mi"

// The file of the minute step minutes from the one whose file is path: in the yymmdd/yymmddhh/ tree
// when path lies in one, else beside it in the same folder. Empty when path names no minute.
std::string NeighbourMinuteFile(const std::string& path, long step) {
    if (path.size() < 11)
        return {};
    const std::string name = path.substr(path.size() - 11); // "yymmddhh.mi"
    Minute m;
    if (name[8] != '.' || !ParseMinuteText(name.substr(0, 8) + name.substr(9, 2), m))
        return {};
    const std::string tree = MinuteFileName(m);
    const std::string next = MinuteFileName(AddMinutes(m, step));
    if (path.size() >= kMinuteTail && path.compare(path.size() - kMinuteTail, kMinuteTail, tree) == 0)
        return path.substr(0, path.size() - kMinuteTail) + next;
    return path.substr(0, path.size() - 11) + next.substr(next.size() - 11);
}

// The root, first minute and minute count of a window name "root...yymmddhhmi_n".
bool ParseWindow(const std::string& path, std::string& root, Minute& m, int& n) {
    const std::size_t dots = path.find("...");
    if (dots == std::string::npos || dots == 0 || path.size() < dots + 3 + 12)
        return false;
    if (!ParseMinuteText(path.substr(dots + 3, 10), m) || path[dots + 13] != '_' || path.size() == dots + 14)
        return false;
    // Every digit after the underscore: the open road reads windows of more than nine minutes too.
    int count = 0;
    for (std::size_t i = dots + 14; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9' || count > 1000)
            return false;
        count = count * 10 + (path[i] - '0');
    }
    if (count < 1)
        return false;
    root = path.substr(0, dots);
    n = count;
    return true;
}

std::string WindowName(const std::string& root, const Minute& m, int n) {
    return root + "..." + MinuteText(m) + "_" + std::to_string(n);
}

// The whole seconds the record holds (trace 0).
long LoadedSeconds(const QZ_WaveData& r) {
    if (r.GetTraceCount() < 1)
        return 0;
    return static_cast<long>(r.GetTraceSampleCount(0) * r.GetTraceSampleInterval(0));
}

} // namespace

int QZ_WaveDataWin::OpenNextEvent(int step, int) {
    std::string root;
    Minute m;
    int n = 0;
    if (ParseWindow(path, root, m, n)) {
        const Minute first = AddMinutes(m, static_cast<long>(step) * n);
        if (ReadContinuous(root, MinuteText(first), n) != 1)
            return -1;
        SetPathName(WindowName(root, first, n));
        return 1;
    }
    const std::string next = NeighbourMinuteFile(path, step);
    if (next.empty() || !FileExists(next) || ReadWinFile(next, 1, 0, 0) != 1)
        return -1;
    SetPathName(next);
    return 1;
}

int QZ_WaveDataWin::AppendNextFile() {
    std::string root;
    Minute m;
    int n = 0;
    QZ_WaveDataWin next;
    if (ParseWindow(path, root, m, n)) {
        if (next.ReadContinuous(root, MinuteText(AddMinutes(m, n)), 1) != 1)
            return 0;
        if (!AppendSamples(&next))
            return 0;
        SetPathName(WindowName(root, m, n + 1));
        return 1;
    }
    const std::string file = NeighbourMinuteFile(path, LoadedSeconds(*this) / 60);
    // The following minutes of the series read with this one's channel table: asked once.
    next.channels = channels;
    if (file.empty() || !FileExists(file) || next.ReadWinFile(file, 1, 0, 0) != 1)
        return 0;
    return AppendSamples(&next) ? 1 : 0;
}

int QZ_WaveDataWin::ReadContinuous(const std::string& folder, const std::string& start, int minutes) {
    Minute m;
    if (!ParseMinuteText(start, m) || minutes < 1)
        return 0;
    const std::string rel = "DATA/SHORT/" + MinuteFileName(m);
    std::vector<std::string> stations;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.' && it->is_directory(ec))
            stations.push_back(name);
    }
    std::sort(stations.begin(), stations.end());
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    // Built aside: the record changes only when the window was read.
    QZ_WaveDataWin aside;
    int read = 0;
    for (const std::string& s : stations) {
        const std::string file = base + s + "/" + rel;
        if (FileExists(file) && aside.ReadWinFile(file, read == 0 ? 1 : 0, 0, 0) == 1)
            ++read;
    }
    if (read == 0)
        return 0;
    if (minutes > 1) {
        QZ_WaveDataWin rest;
        if (rest.ReadContinuous(folder, MinuteText(AddMinutes(m, 1)), minutes - 1) == 1)
            aside.AppendSamples(&rest);
    }
    HandOver<QZ_WaveData>(*this, aside);
    return 1;
}

// ---- WIN32 continuous files ----

namespace {

bool IsCntName(const std::string& path) {
    return EndsWithNoCase(path, "cnt");
}

// The file minutes after the one that names path ("yyyymmddhhmi" and the rest of the name).
bool ShiftedCntName(const std::string& path, double minutes, std::string& out) {
    const std::string folder = GetFolderOfPath(path);
    const std::string name = GetFileNameOfPath(path);
    if (name.size() < 12)
        return false;
    for (int i = 0; i < 12; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    int y, mo, d, h, mi;
    if (std::sscanf(name.c_str(), "%4d%2d%2d%2d%2d", &y, &mo, &d, &h, &mi) != 5)
        return false;
    const double jd = JulianDay(y, mo, d, h, mi, 0.001f, 0.0f) + minutes / 1440.0;
    float sec;
    JulianDayToDate(jd, y, mo, d, h, mi, sec, 0.0f);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", y, mo, d, h, mi);
    out = folder + text + name.substr(12);
    return true;
}

} // namespace

int QZ_WaveDataW32::OpenNextEvent(int step, int) {
    std::string next;
    if (!IsCntName(path) || !ShiftedCntName(path, step, next))
        return -1;
    if (!FileExists(next) || Read(next, 1, 0, 0) != 1)
        return -1;
    SetPathName(next);
    return 1;
}

int QZ_WaveDataW32::AppendNextFile() {
    std::string next;
    if (!IsCntName(path) || !ShiftedCntName(path, static_cast<double>(LoadedSeconds(*this) / 60), next) ||
        !FileExists(next))
        return 0;
    QZ_WaveDataW32 more;
    if (more.Read(next, 1, 0, 0) != 1)
        return 0;
    return AppendSamples(&more);
}
