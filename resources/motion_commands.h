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

// The particle-motion window: its template's tool bar and menu, the rotations, the pop-up's
// "ForWard", and the form's dialog, fields and buttons.
inline constexpr int kMotionToolBar = 545;
inline constexpr int kRotateAz = 35930;
inline constexpr int kRotateAd = 35920;
inline constexpr int kRotateFunction = 35940;
inline constexpr int kMotionForward = 35230;
inline constexpr int kMotionForm = 5200;
inline constexpr int kMotionAzimuth = 1960;
inline constexpr int kMotionDip = 1920;
inline constexpr int kMotionPosition = 2220;
inline constexpr int kMotionStep = 2500;
inline constexpr int kMotionLength = 2550;
inline constexpr int kMotionXTrace = 2590;
inline constexpr int kMotionYTrace = 2600;
inline constexpr int kMotionZTrace = 2610;
inline constexpr int kMotionSeparation = 2420;
inline constexpr int kMotion2D = 2920;
inline constexpr int kMotion3D = 2930;
inline constexpr int kMotionApply = 1140;
inline constexpr int kCoordinatePlanes = 1360;
inline constexpr int kPolarization = 1170;
inline constexpr int kRotation = 1220;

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
