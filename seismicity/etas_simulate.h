#pragma once
// ETAS intensity with a rich background, simulation by thinning, Gutenberg-Richter magnitudes,
// Omori-Utsu delays, and the probability that each event was triggered by earlier ones (stochastic
// declustering).
//
// Magnitudes given to EtasIntensity and the probabilities are relative to the record's Mc;
// SimulateEtasTimes takes absolute magnitudes and converts them itself. The samplers share the one
// Ran3 state, each with its own seed word (its first call restarts the sequence): call them from one
// thread at a time.

#include "seismicity/self_excite.h"

#include <memory>
#include <vector>

// One event of a simulated list: position, time, magnitude, a spare value, the probability of being
// triggered, and fields copied along with the record.
struct SimEventRecord {
    double x = 0, y = 0, z = 0;
    float time = 0;
    float magnitude = 0;
    float spare = 0;
    float triggered = 0;
    float extra[4] = {0, 0, 0, 0};
};
using SimEventList = std::vector<std::unique_ptr<SimEventRecord>>;

// lambda(t) with the events 0 .. k-1 as parents: background (bgRate[k] while k < record.n, the last entry
// beyond it; R0 without an array), cubic trend in t, tidal or periodic terms, ETAS kernel sum.
double EtasIntensity(int k, double t, const double* times, const double* mags, const EtasParameters& record);
// Background part of EtasIntensity alone (no kernel sum).
double EtasBackgroundAt(int k, double t, const EtasParameters& record);

// n magnitudes mMin - log10(u) / b below mMin + log10(n) / b. Returns n, 0 when b <= 0 or n < 2 leaves no
// room above mMin (a rejection loop that could not end).
int SampleGRMagnitudes(float* out, int n, float b, float mMin);
// One magnitude in [mMin, mMax]; mMin when mMax <= mMin or b <= 0 (refused: the loop could not end).
float SampleGRMagnitude(float b, float mMin, float mMax);
// Delays from the Omori-Utsu law (t + c)^-p truncated to [tMin, tMax]. Returns n.
int SampleOmoriDelays(float* out, int n, float p, float c, float tMin, float tMax);
float SampleOmoriDelay(float p, float c, float tMin, float tMax);

// Fills times[start .. n-1] by thinning (events before start are history). The bound over each step
// covers the background's largest value over the step, so rising trends and periodic terms are not
// under-sampled. Returns n - start, or 0 when the bound is 0 (no background and no history: the clock
// could never advance); times are then untouched. Magnitudes come back as they went in.
int SimulateEtasTimes(double* times, double* mags, int n, const EtasParameters& record, int start);
// Times from 0 with magnitudes SampleGRMagnitude(b, Mc, mMax). Returns n, 0 as SimulateEtasTimes.
int SimulateEtasCatalog(const EtasParameters& record, float b, float mMax, double* times, double* mags,
                        int n);
// Appends extra simulated events after the listed ones (copies of the last one with a new time and
// magnitude). Returns the new count.
int AppendSimulatedEvents(const EtasParameters& record, float b, float mMax, SimEventList& list, int extra);
// Stores each listed event's triggering probability. Returns the count.
int MarkTriggerProbabilities(SimEventList& list, const EtasParameters& record);

// prob[i] = the share of lambda(t_i) due to the events before i (prob[0] = 0). Returns n.
int TriggerProbabilities(const double* times, const double* mags, int n, const EtasParameters& record,
                         float* prob);
// matrix[j][i], j < i: the probability that event j triggered event i; sums[i] its column sum. Only the
// upper triangle is written. Returns n.
int TriggerProbabilityMatrix(const double* times, const double* mags, int n, const EtasParameters& record,
                             float* sums, float** matrix);

// The ten criteria columns of a background-smoothing sweep (value, AIC, p0, K, Alfa, c, p, N1, N2,
// |N2-N1|) over rows tried values of n events.
class QZ_Range;
void DescribeBackgroundCriteria(QZ_MultiVarObj& table, int rows, const QZ_Range& sweep, const char* name,
                                int n);

// The cubic-trend background of model 1 on 100 points of normalised time. Returns 1.
int TabulateTrendBackground(const EtasParameters& record, QZ_MultiVarObj* table);
