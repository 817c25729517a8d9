#pragma once
// The files and names the application's file commands make, apart from their dialogs: the name of a
// continuous record of several stations, the X, Y and sum traces of a sensor pair's four component
// files, and the clipboard trace as a file of its own.

#include <memory>
#include <string>

class QZ_WaveData;
class QZ_WaveTrace;

// The name that routes to the continuous reader of several WIN stations: the folder, "/...", the
// start time and "_" with the minutes ("<folder>/...0901241600_2").
std::string MultiStationName(const std::string& folder, const std::string& startTime, int minutes);

// From the chosen name of one of the four component files (run07xp.sg2): the base without the two
// letters before the last '.' (run07) and the ending from the '.' on (.sg2). False, both untouched,
// when the file name has no '.' or fewer than two characters before it (an empty name too).
bool XyzComponentBase(const std::string& chosen, std::string& base, std::string& ending);

// The four component records combined: a new record of 4 traces, each with a copy of the header of
// trace 0 of xp (channel numbers 0 .. 3), over the samples the shortest trace 0 of the four holds:
//   0: (Xp fXp - Xm fXm) 0.7071 / fXp      1: (Yp fYp - Ym fYm) 0.7071 / fXp
//   2: (Xp fXp + Xm fXm) 0.7071 / fXp      3: (Yp fYp + Ym fYm) 0.7071 / fXp
// with f the descaling factors (every trace carries xp's header, so all divide by fXp), computed in
// extended precision. Null when a record has no trace or memory runs out.
std::unique_ptr<QZ_WaveData> CombineXyz(const QZ_WaveData& xp, const QZ_WaveData& xm, const QZ_WaveData& yp,
                                        const QZ_WaveData& ym);

// Reads base+"xp"+ending, "xm", "yp" and "ym" as SEG-2, combines them and saves the result as SEG-2
// under base+"XYZ.sg2". The written name, or empty (nothing written) when the name does not give a
// base, a file does not read or has no trace, or the save failed.
std::string MakeXyzFile(const std::string& chosen);

// A record of the one trace (a copy of its header and samples) saved by the name's ending (".txt"
// text, anything else SEG-2): 1 written, 0 not.
int SaveTraceAsFile(const QZ_WaveTrace& trace, const std::string& path);
