#pragma once
// Borehole sonic logs built from their file layouts: an ".org" log, a ".hed" header and the ".WFM"
// data beside it.

#include <vector>

namespace kelmu_test {

// An ".org" log of `levels` levels from 100 m in 0.5 m steps to 110 m (pairs "T1-->R1" ...: 4 in
// mode 3, else 2); sample j of pair i at level L is 1000 x L + 100 x i + j.
std::vector<unsigned char> OrgLog(int mode, int samples, int levels);
// A ".hed" header ("parus-4 ", mode 'A', interval 4 us).
std::vector<unsigned char> HedHeader(int samples, int stepCm, int startCm, int endCm);
// ".WFM" data of six pairs: level L at startCm + stepCm x L, pair i's channel number 20 + i, its
// sample j 1000 x L + j.
std::vector<unsigned char> Wfm(int samples, int levels, int startCm, int stepCm);

} // namespace kelmu_test
