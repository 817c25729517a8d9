#pragma once
// Editing a whole record: removing, inserting and combining traces, copying and extracting parts,
// sample edits (mean, smoothing, shifts, copies, delays), header values on every trace, and conversions
// of the record between displacement, velocity and acceleration with its unit titles relabelled.
// Operations that change data add 1 to the record's modCount where noted.

#include "wave/wave_data.h"

#include <functional>
#include <memory>
#include <string>

// ---- Traces in and out ----
// Deletes trace i (modCount + 1) and returns the new count; 0 when i names no trace.
int RemoveTrace(QZ_WaveData& d, int i);
// Inserts a copy of t after (or before) the trace at pos; a pos outside the list means the last trace.
// Nothing at 8192 traces or when the copy cannot be made. Returns the trace count; modCount unchanged.
int InsertTraceCopy(QZ_WaveData& d, const QZ_WaveTrace* t, int pos, bool after);
// "Create New Trace": a trace combined from traces a .. b is inserted right after trace b.
// mode 0 copy of b, 1 correlation of a with b, 2 c b + a, 3 stack of a .. b, 4 mean of their absolute
// values, 5 b differentiated, 6 b integrated, 7 AIC curve of b, 8 sqrt(a^2 + b^2); other modes give b's
// mean. Returns the new trace count (modCount + 1); the count unchanged at 8192 traces, 0 when b names
// no trace. Operand samples beyond an operand's end count as 0.
int AddCombinedTrace(QZ_WaveData& d, int a, int b, float c, int mode);
// A new plain record (no stations) of clones of the traces whose LINE_ID contains part; null when none.
std::unique_ptr<QZ_WaveData> ExtractByLineId(const QZ_WaveData& d, const std::string& part);
// Clears other and fills it with samples start .. start + n - 1 of every trace (n <= 0: from start to
// each trace's end). Samples beyond a source's end are 0. modCount + 1 here; returns other's count
// (0 and nothing done when other is null or this record).
int CopyWindowTo(QZ_WaveData& d, QZ_WaveData* other, int start, int n);

// ---- Sample edits ----
// Removes the mean of samples start .. end from trace `trace`, or from every trace when trace < 0.
// 1 (modCount + 1); 0 when trace names no trace.
int RemoveMean(QZ_WaveData& d, int start, int end, int trace);
// Samples from .. to of trace t into the same places of every trace (as far as each reaches).
// 1 (modCount + 1); 0 when t names no trace.
int CopyRangeToAll(QZ_WaveData& d, int from, int to, int t);
// shift < 0 drops the first -shift samples of traces first .. last; shift > 0 pads that many leading
// samples with the mean of the first twentieth (of all samples for a trace under 20). modCount unchanged.
void ShiftSamples(QZ_WaveData& d, int shift, int first, int last);
// Running mean of width samples (j - width/2 .. j + width/2 - 1) over from .. to - 1 of trace t, or of
// every trace when all; in place. 1 (modCount + 1); 0 when width / 2 <= 0 or t names no trace.
int SmoothTraces(QZ_WaveData& d, int from, int to, int t, bool all, int width);
// Brings every trace to the smallest delay by leading samples of its mean, all ending together.
// 1 (modCount + 1); 0 when every delay is already the smallest, or when the record cannot be grown, in
// which case every trace is left as it was.
int UnifyDelays(QZ_WaveData& d);
// Adds to every trace (with a SAC header and a station) the trace of other of the same station and
// component (a random one when there is none), cyclically, scaled by 0.1 for "O.BS" stations.
void AddTracesOf(QZ_WaveData& d, const QZ_WaveData& other);

// ---- Header values ----
void SetSource(QZ_WaveData& d, int i, double x, double y, double z, double mag);
void SetSampleIntervalAll(QZ_WaveData& d, double dt); // modCount unchanged
void SetDelayAll(QZ_WaveData& d, double delay);
void SetDescale(QZ_WaveData& d, int i, double f); // modCount + 1 even when i names no trace
void SetDescaleAll(QZ_WaveData& d, double f);
// DESCALING_FACTOR x f on every trace; returns the new modCount.
int ScaleDescaleAll(QZ_WaveData& d, double f);
void SetAcqDate(QZ_WaveData& d, int year, int month, int day);
void SetAcqTime(QZ_WaveData& d, int hour, int minute, int second);
// Scales the amplitudes of the marked stations and of their traces by f (a negative f also flips the
// polarities). Returns the trace count when the last station is marked, else 0. modCount unchanged.
int ScaleStationAmplitudes(QZ_WaveData& d, float f);

// ---- Whole-record conversions ----
// Every trace differentiated (integrated); the value title WAVEUNITS is relabelled. modCount unchanged.
void DifferentiateAll(QZ_WaveData& d);
void IntegrateAll(QZ_WaveData& d);
// The title after DifferentiateAll / IntegrateAll, cut to 15 characters.
std::string DifferentiatedTitle(const std::string& title);
std::string IntegratedTitle(const std::string& title);
// Converts the traces in "mGal", "Gal", "cm", "mm", "um" or "m" to velocity in "mm/s"; traces in
// other units are left alone.
void ConvertToVelocity(QZ_WaveData& d);
// Every trace resampled to the smallest sample interval of the record; modCount + 1. With allow, only
// the traces for which allow (trace, smallest interval) is true.
void ResampleToFinest(QZ_WaveData& d,
                      const std::function<bool(const QZ_WaveTrace&, double finest)>& allow = nullptr);
