#pragma once
// Helpers of the strain and magnitude estimates: the traces of a station, unit tests and a guard that
// converts a velocity trace to displacement and gives it its samples back bit for bit.

#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <string>
#include <vector>

class QZ_MultiVarObj;

namespace strain_detail {

// The record's traces that point to station s, in trace order.
std::vector<QZ_WaveTrace*> TracesOf(QZ_WaveData& record, const CStationObj* s);
// The trace's UNIT text contains "/s".
bool IsVelocity(const QZ_WaveTrace& t);
// Sample i times the descaling factor; 0 outside the trace.
double Descaled(const QZ_WaveTrace& t, long long i);
// A SAC text field without its padding.
std::string SacText(const char* field, int size);
// Sets up column c of the table: n values, range, name, unit, tag, drawn as lines.
void SetColumn(QZ_MultiVarObj& table, int c, int n, double lo, double hi, const std::string& name,
               const std::string& unit, int tag);

// Keeps the samples in the trace's backup buffer and, when asked, integrates the trace; on leaving
// it differentiates it back (when it integrated) and restores the kept samples.
class Displacement {
public:
    Displacement(QZ_WaveTrace& t, bool integrate);
    ~Displacement();
    Displacement(const Displacement&) = delete;
    Displacement& operator=(const Displacement&) = delete;

private:
    QZ_WaveTrace& t_;
    bool integrated_;
};

} // namespace strain_detail
