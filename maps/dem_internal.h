#pragma once
// What the grid's source files share and nobody else needs.

#include <cstdint>

// Minimum and maximum of the valid cells (not below -29999), from 30000 and -30000.
void DemValidRange(const float* cells, std::uint64_t n, float& zMin, float& zMax);
