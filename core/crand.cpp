#include "core/crand.h"

namespace {
KelmuRandom15 g_shared;
}

void KelmuSrand(std::uint32_t seed) {
    g_shared.Seed(seed);
}
int KelmuRand() {
    return g_shared.Next();
}
KelmuRandom15 KelmuRandShared() {
    return g_shared;
}
void KelmuRandDiscard(std::uint64_t count) {
    g_shared.Discard(count);
}
