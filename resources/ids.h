#pragma once
// Resource and command ids. The tables beside this file (menus, accelerators, tool bars, strings,
// dialog templates) and the pictures use the same numbers.

namespace ids {

// Menus, accelerators, tool bars and icons of the windows.
inline constexpr int kMainFrame = 520;        // menu, accelerator, tool bar and icon of the main window
inline constexpr int kMotionTemplate = 550;   // particle-motion window
inline constexpr int kWaveformTemplate = 560; // waveform window

// Pictures.
inline constexpr int kSplashBitmap = 180;
inline constexpr int kAboutBitmap = 210;
inline constexpr int kCursorFirst = 1800; // cursors 1800, 1810, ... 1870
inline constexpr int kCursorLast = 1870;

// Dialog templates and their controls.
inline constexpr int kDlgAbout = 5000;
inline constexpr int kAboutPicture = 3010;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kDlgTimedMessageBox = 153;
inline constexpr int kDlgAutoMark = 5010;
inline constexpr int kDlgLoadMultiSta = 5030;
inline constexpr int kDlgShootRun = 5040;
inline constexpr int kDlgShoots = 5080;
inline constexpr int kDlgAddTrc = 5090;
inline constexpr int kDlgAEno = 5100;
inline constexpr int kDlgCombine = 5110;
inline constexpr int kDlgRemoveTrecs = 5150;
inline constexpr int kDlgSonic = 5160;
inline constexpr int kDlgXyz = 5180;
inline constexpr int kDlgSemb = 5250;
inline constexpr int kDlgPars = 313;     // the parameter dialog, with menu 460 and its grid 123
inline constexpr int kMenuPars = 460;
inline constexpr int kGridPars = 123;
inline constexpr int kDlgStation = 5170;    // "Trace information", its grid 123
inline constexpr int kDlgTraceValue = 5130; // "Trace head value calculation"
inline constexpr int kDlgCalVel = 5020;     // "Velocity calculation"
// Property pages of the plot property sheets.
inline constexpr int kPageGen = 5220;
inline constexpr int kPagePal = 5230;
inline constexpr int kPageStyl = 5240;
inline constexpr int kPageMap = 7260;
inline constexpr int kXyzBitmap = 150;
inline constexpr int kSonicBitmap = 168;

// Strings.
inline constexpr int kStrOleFailed = 540;
inline constexpr int kStrCommandFailed = 61705;
inline constexpr int kStrAppTitle = 57344; // the caption of the property sheets

// Commands of the framework.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintDirect = 57608;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kRecentFileFirst = 57616; // 16 entries at most
inline constexpr int kRecentFileLast = 57631;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTileHorizontal = 57651;
inline constexpr int kWindowTileVertical = 57652;
inline constexpr int kFirstChildWindow = 65280; // the window list of the Window menu
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;

// Commands of the application.
inline constexpr int kPasteAsNew = 33070;
inline constexpr int kXpXmYpYmToXyz = 33210;
inline constexpr int kLoadSonic = 33300;
inline constexpr int kOnlineGseSample = 33550;
inline constexpr int kOnlineSacSample = 33560;
inline constexpr int kLoadMultiStation = 35140;

// Commands of the plot views.
inline constexpr int kEditCopyDib = 33040;
inline constexpr int kEditCopyEmf = 33050;
inline constexpr int kFileExportPicture = 33280;

// Commands of the main frame.
inline constexpr int kCombineTwoSystems = 33220;
inline constexpr int kCombineHalves = 33230;
inline constexpr int kCombineCrossedHalves = 33240;
inline constexpr int kCombineSourceFiles = 33250;
inline constexpr int kFileExport = 33260;
inline constexpr int kContinuousToEvents = 33270;
inline constexpr int kRenumberFiles = 33430;
inline constexpr int kSavePickup = 33490;
inline constexpr int kSavePickupRow = 33500;
inline constexpr int kSemblanceScattered = 33510;
inline constexpr int kSemblanceDirect = 33520;
inline constexpr int kUnifyDelays = 33540;
inline constexpr int kSubtractReference = 33650;
inline constexpr int kProductSite = 33820;
inline constexpr int kAutoMark = 33838;
inline constexpr int kNoiseChecking = 33839;
inline constexpr int kWindowParticleMotion = 33840;
inline constexpr int kRemoveUnusedTraces = 33849;
inline constexpr int kWindowNewWaves = 33860;
inline constexpr int kImportCsb = 35120;
inline constexpr int kSg2ToTxt = 35150;
inline constexpr int kWinToSac = 35160;
inline constexpr int kCombineShootPattern = 35450;
inline constexpr int kRenameMarkedFiles = 36100;

// Commands of the waveform document and its frame: record navigation, reference and target.
inline constexpr int kOpenReference = 33390;
inline constexpr int kOpenTarget = 33400;
inline constexpr int kSeparateComponents = 33480;
inline constexpr int kSwapTargetReference = 33530;
inline constexpr int kAppendNext = 33856;
inline constexpr int kLoadEventNumber = 35280;
inline constexpr int kNextRecord = 35300;
inline constexpr int kPreviousRecord = 35320;

// Labels of the semblance dialog (followed by the record's time-axis title).
inline constexpr int kStrShiftStep = 38060;
inline constexpr int kStrWindowLength = 38070;

} // namespace ids
