#pragma once
// The circle constant in full double precision. A routine whose rule fixes a shorter decimal text of
// pi (the filter designs, the taper, the SAC geometry) keeps that value as a constant of its own.

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
