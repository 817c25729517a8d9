#pragma once
// Command ids of the animations (the particle-motion and 2-D array pages) and of the 2-D array page's
// palettes and grid export.

namespace ids {

inline constexpr int kPlay = 35910;
inline constexpr int kStop = 36000;
inline constexpr int kStepForward = 35730;
inline constexpr int kStepBack = 35710;
inline constexpr int kToBegin = 36010;
inline constexpr int kToEnd = 36020;
inline constexpr int kSpeedUp = 35090;
inline constexpr int kSlowDown = 36080;
inline constexpr int kFineMode = 1090;

// Palettes of the colour-rank table (indexes 0 .. 3), a palette file, the colours reversed.
inline constexpr int kPaletteRedBlue = 35630;
inline constexpr int kPaletteGray = 35580;
inline constexpr int kPaletteRgyb = 35670;
inline constexpr int kPaletteRainbow = 35610;
inline constexpr int kPaletteFile = 35560;
inline constexpr int kPaletteReverse = 35650;

inline constexpr int kSaveAsLem = 33810;
inline constexpr int kStrRankFileFilter = 38050;

} // namespace ids
