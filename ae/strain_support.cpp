/*
 * Helpers that pick a station's traces, read their units and scaled samples, and lend out a trace
 * as displacement. The guard saves the samples first and integrates only after that succeeded. Its
 * destructor then undoes the change, so a trace is altered for just the guard's lifetime.
 */
#include "ae/strain_support.h"

#include "core/text.h"
#include "tables/multi_var.h"
#include "wave/trace_ops.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace strain_detail {

std::vector<QZ_WaveTrace*> TracesOf(QZ_WaveData& record, const CStationObj* s) {
    std::vector<QZ_WaveTrace*> out;
    // Without this test a null station would collect the traces that have no station.
    if (!s)
        return out;
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        QZ_WaveTrace* t = record.GetTrace(i);
        if (t && t->GetStation() == s)
            out.push_back(t);
    }
    return out;
}

bool IsVelocity(const QZ_WaveTrace& t) {
    const char* u = t.GetHeader().UNIT;
    // UNIT may fill its field without a terminating zero, so the search length is bounded by the
    // field size.
    return std::string(u, strnlen(u, sizeof t.GetHeader().UNIT)).find("/s") != std::string::npos;
}

double Descaled(const QZ_WaveTrace& t, long long i) {
    if (i < 0 || i >= t.GetSampleCount() || !t.GetSamples())
        return 0.0;
    return static_cast<double>(t.GetSample(i)) * t.GetDescale();
}

std::string SacText(const char* field, int size) {
    std::string s(field, strnlen(field, static_cast<std::size_t>(size)));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

void SetColumn(QZ_MultiVarObj& table, int c, int n, double lo, double hi, const std::string& name,
               const std::string& unit, int tag) {
    QZ_Var1D* v = table.GetColumn(c);
    if (!v)
        return;
    v->Setup(n, lo, hi, name, unit, tag);
    v->plotFlags = 2;
}

Displacement::Displacement(QZ_WaveTrace& t, bool integrate) : t_(t), integrated_(false) {
    if (!t_.SaveBackup())
        return;
    if (integrate) {
        Integrate(t_);
        integrated_ = true;
    }
}

Displacement::~Displacement() {
    if (integrated_)
        Differentiate(t_);
    // Restoring comes last, so the kept samples replace the rounding left by integrating and
    // differentiating.
    t_.RestoreBackup();
}

} // namespace strain_detail
