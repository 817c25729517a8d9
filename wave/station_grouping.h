#pragma once
// Grouping, ordering and alignment of the traces of each station, and the reconciliation of the station
// list with the traces: operations of QZ_WaveData (declared with the record), called by the format
// readers after reading and by the SAC header tools.

#include "wave/wave_data.h"

// The component letter of a trace: the third character of its CHANNEL_NAME (0 for a shorter name).
char ComponentLetter(const QZ_WaveTrace& trace);
