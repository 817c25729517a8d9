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
