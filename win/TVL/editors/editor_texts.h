/*
 * Gives names to the numeric text ids that the editor dialogs pass to UiText for buttons, titles
 * and plain texts, and to UiLabel for the captions of fields. The values fall into two groups: a
 * run without gaps from 39101 to 39142, and scattered lower numbers such as 1289 or 1917. Being
 * inline constexpr, they can be included in many source files without clashing at link time.
 */
#pragma once

// Text ids of the editors' titles, labels and buttons that their dialogs
// name themselves (messages and list words have the ids the program shares).

#include <cstdint>

// UiLabel turns this id and the next into the captions of the two read-only name fields at the top
// of the editor.
inline constexpr uint32_t kEditorTextPanelName = 1289;
inline constexpr uint32_t kEditorTextDriverName = 1291;
inline constexpr uint32_t kEditorTextEnglishPanelName = 1471;
// The unbroken run starts here. It continues in order, with lower ids set in between.
inline constexpr uint32_t kEditorTextDecideNameTitle = 39101;
inline constexpr uint32_t kEditorTextDecideNameGuide = 39102;
inline constexpr uint32_t kEditorTextBack = 39103;
inline constexpr uint32_t kEditorTextDecide = 39104;
inline constexpr uint32_t kEditorTextCancel = 39105;
inline constexpr uint32_t kEditorTextOk = 39106;
inline constexpr uint32_t kEditorTextRenameTitle = 39107;
inline constexpr uint32_t kEditorTextParameterTitle = 39108;
inline constexpr uint32_t kEditorTextEditorTitle = 39109;
inline constexpr uint32_t kEditorTextSave = 39110;
inline constexpr uint32_t kEditorTextParameters = 39111;
inline constexpr uint32_t kEditorTextHelp = 39112;
// Shown in place of a page when a tab's kind has none.
inline constexpr uint32_t kEditorTextPageMissing = 39113;
// This id and the next three caption the four lists of the print settings page.
inline constexpr uint32_t kEditorTextHeadHeight = 1400;
inline constexpr uint32_t kEditorTextInkAdsorption = 1401;
inline constexpr uint32_t kEditorTextInkLevel = 1611;
inline constexpr uint32_t kEditorTextSecondInkLevel = 1878;
inline constexpr uint32_t kEditorTextTestPrint = 39114;
inline constexpr uint32_t kEditorTextInputBinTitle = 39115;
inline constexpr uint32_t kEditorTextInputBin = 39116;
inline constexpr uint32_t kEditorTextPaperSize = 39117;
inline constexpr uint32_t kEditorTextBaseMediaTitle = 39118;
inline constexpr uint32_t kEditorTextAssist = 39119;
inline constexpr uint32_t kEditorTextCreate = 39120;
inline constexpr uint32_t kEditorTextThickness = 39121;
inline constexpr uint32_t kEditorTextWeight = 39122;
inline constexpr uint32_t kEditorTextAssistTitle = 39123;
inline constexpr uint32_t kEditorTextSearchBy = 39124;
inline constexpr uint32_t kEditorTextValue = 39125;
inline constexpr uint32_t kEditorTextStartCalibration = 39126;
// Stands outside the run: 39126 above is followed by 39127 below.
inline constexpr uint32_t kEditorTextTargetType = 1917;
inline constexpr uint32_t kEditorTextCalibrationGuide = 39127;
inline constexpr uint32_t kEditorTextStartLineFeed = 39128;
inline constexpr uint32_t kEditorTextTestPrintTitle = 39129;
inline constexpr uint32_t kEditorTextPurpose = 39130;
inline constexpr uint32_t kEditorTextQuality = 39131;
inline constexpr uint32_t kEditorTextSpeed = 39132;
inline constexpr uint32_t kEditorTextFineness = 39133;
inline constexpr uint32_t kEditorTextInkLevels = 39134;
inline constexpr uint32_t kEditorTextBaseMedia = 39135;
inline constexpr uint32_t kEditorTextImage = 39136;
inline constexpr uint32_t kEditorTextDefaultImage = 39137;
inline constexpr uint32_t kEditorTextOwnImage = 39138;
inline constexpr uint32_t kEditorTextBrowse = 39139;
inline constexpr uint32_t kEditorTextPrint = 39140;
inline constexpr uint32_t kEditorTextClose = 39141;
// The highest id in use here; 39143 would be the next in the run.
inline constexpr uint32_t kEditorTextImportIcc = 39142;
