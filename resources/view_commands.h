/*
 * Gives names to the numbers that menus, tool bars and command handlers of the waveform window
 * have in common. The constants join namespace ids with those of the other resource headers, so a
 * name must be unique across them, and being constexpr they can serve as case labels. Within a
 * group the numbers often follow neither the listed order nor the value in the name, so compare
 * ids one by one instead of by range or arithmetic.
 */
#pragma once
// Command ids of the waveform window's views: the pop-ups of menu 535, the items of menu 560 and the
// buttons of tool bar 520 of the waveform view, and the comparison pane's menu 530.

namespace ids {

// The menu is found by this id, but its pop-ups by the zero-based positions below; inserting one
// in the menu shifts all that follow it.
inline constexpr int kContextMenu = 535;
// Pop-up indexes of menu 535.
inline constexpr int kPopupGraph = 0;
inline constexpr int kPopupTrace = 1;
inline constexpr int kPopupProp = 2;
inline constexpr int kPopupMotion = 3;
inline constexpr int kPopupGraph2 = 4;
inline constexpr int kPopupPalette = 5;
inline constexpr int kPopupOption = 6;
inline constexpr int kPopupFft = 7;
inline constexpr int kPopupModel = 8;
inline constexpr int kPopup2Dary = 9;
inline constexpr int kPopupWlt = 10;

// Display settings.
inline constexpr int kTypeWave = 35900;
// A range test over the plot types would go wrong: between kTypeHatchWave 35810 and kTypeWave
// 35900 lie the line weights and kNormalizeNone.
inline constexpr int kTypeHatch = 35780;
inline constexpr int kTypeHatchWave = 35810;
inline constexpr int kTypeContour = 35760;
inline constexpr int kTypeContourWave = 35770;
inline constexpr int kTypeHatchContour = 35790;
inline constexpr int kTypeHatchContourWave = 35800;
inline constexpr int kLineWeight1P = 35850;
inline constexpr int kLineWeight01 = 35820;
inline constexpr int kLineWeight025 = 35830;
inline constexpr int kLineWeight05 = 35840;
inline constexpr int kColorBlack = 33670;
inline constexpr int kColorRedBlue = 33700;
inline constexpr int kColor16 = 33690;
inline constexpr int kNormalizeNone = 35880;
inline constexpr int kNormalizeMaximum = 35500;
inline constexpr int kNormalizePickup = 35510;
// Has the same number as kSubtractReference in resources/ids.h, so one switch cannot hold both as
// case labels.
inline constexpr int kClipNone = 33650;
inline constexpr int kClip045 = 33620;
inline constexpr int kClip09 = 33640;
inline constexpr int kShadeNone = 33750;
inline constexpr int kShadePlus = 33770;
inline constexpr int kShadeMinus = 33730;
// By number the order is left, both, right: 35470, 35480, 35490.
inline constexpr int kLabelLeft = 35470;
inline constexpr int kLabelRight = 35490;
inline constexpr int kLabelBoth = 35480;
inline constexpr int kSurfaceMap = 35460;
// The range from kTimer50 to kTimer500 takes in 33860, which is kWindowNewWaves in
// resources/ids.h, and misses kTimer200 at 33863.
inline constexpr int kTimer50 = 33858;
inline constexpr int kTimer100 = 33859;
inline constexpr int kTimer200 = 33863;
inline constexpr int kTimer500 = 33861;
inline constexpr int kRankForHatch = 33862;
inline constexpr int kChooseFont = 35210;
inline constexpr int kStyleProperty = 35950;
// Lies between kPaletteGray 35580 and kPaletteRainbow 35610 of resources/motion_commands.h, so a
// range over those palettes would catch it.
inline constexpr int kPaletteProperty = 35600;
inline constexpr int kGraph2Property = 33853;

// Trace list and samples.
inline constexpr int kCopyTrace = 36190;
inline constexpr int kCutTrace = 36220;
inline constexpr int kPasteTraceBefore = 36260;
inline constexpr int kPasteTraceAfter = 36270;
inline constexpr int kAddTrace = 36170;
inline constexpr int kRemoveTrace = 36300;
inline constexpr int kRemoveTraces = 36320;
inline constexpr int kRemoveDc = 36330;
// Here the form for all traces is the single one plus 20, as with smoothing, but that is no rule:
// kIntegration plus 20 is 36270, kPasteTraceAfter.
inline constexpr int kRemoveDcAll = 36350;
inline constexpr int kSmoothing = 36370;
inline constexpr int kSmoothingAll = 36390;
inline constexpr int kCopyToAllTraces = 36210;
inline constexpr int kIntegration = 36250;
inline constexpr int kDifferentiation = 36230;
inline constexpr int kDifferentiateAll = 35000;
inline constexpr int kIntegrateAll = 35020;
inline constexpr int kMaskShooting = 36140;
inline constexpr int kMaskShootingPulse = 36150;
inline constexpr int kRenameShootingRun = 36120;
// Belongs to the framework's number range, near kEditCut 57635 and kEditPaste 57637 of
// resources/ids.h, unlike its neighbours here.
inline constexpr int kEditUndo = 57643;
inline constexpr int kAddTracesFromFile = 33030;
inline constexpr int kResampleHalf = 33790;
// The ids from 33440 to 33470 stand for 10, 2, 5 and 50 in that order, so the number in the name
// can't be computed from the id.
inline constexpr int kResample2 = 33450;
inline constexpr int kResample5 = 33460;
inline constexpr int kResample10 = 33440;
inline constexpr int kResample50 = 33470;
inline constexpr int kSorting = 36090;
inline constexpr int kSaveSelected = 35980;
inline constexpr int kSaveAsSacFiles = 33846;

// AE picking, location and record series.
inline constexpr int kAutoPickup = 35690;
inline constexpr int kHypocenter = 35050;
inline constexpr int kLoadPad = 35060;
inline constexpr int kTransformAeHypo = 35040;
inline constexpr int kPickupLocation = 33000;
inline constexpr int kAedAutoSave = 33020;
inline constexpr int kAutoLoading = 35290;
inline constexpr int kMarkAsAe = 33340;
inline constexpr int kMarkAsVm = 33360;
inline constexpr int kMarkAsNoise = 33350;
inline constexpr int kRemoveFile = 33420;
inline constexpr int kNextVm = 33380;
inline constexpr int kNextNoise = 33370;
inline constexpr int kAutoMarkOptions = 33580;
inline constexpr int kAutoMarkBoth = 33590;
inline constexpr int kAutoMarkNoise = 33842;
inline constexpr int kAutoMarkVm = 33844;

// Output.
inline constexpr int kGraph2ExportPicture = 33865;
inline constexpr int kSpecialUtilityView = 36110;

// The spectrum and wavelet pages ("MODEL", "WLT", the main menu's "FF&T").
inline constexpr int kChangePointOrder2 = 35180;
inline constexpr int kChangePointOrder5 = 35200;
inline constexpr int kChangePointOrder10 = 35170;
inline constexpr int kChangePointOrder20 = 35190;
inline constexpr int kArSpectraAllTraces = 36050;
inline constexpr int kFilterDialog = 35720;
inline constexpr int kCreateFilter = 33080;
inline constexpr int kFiltering = 33110;
inline constexpr int kFilteringAll = 33120;
inline constexpr int kSavePsData = 33170;
inline constexpr int kSaveWaveletSeg2 = 36070;

// The comparison pane's menu 530 "Micro" (its first pop-up).
inline constexpr int kMicroMenu = 530;
inline constexpr int kSetAsReference = 35370;
inline constexpr int kMatchRefSel = 35330;
inline constexpr int kRemoveWavesUsingRef = 35350;
// Again not in order of weight: 05 has the highest id, 35430, and 10 the middle one, 35420.
inline constexpr int kPickWeight00 = 35410;
inline constexpr int kPickWeight05 = 35430;
inline constexpr int kPickWeight10 = 35420;
inline constexpr int kSetRelativeAmplitude = 35390;

} // namespace ids
