#pragma once

// The texts and images the shell's windows share: UI texts as QStrings,
// printf formats of the language tables, and the program's icon.

#include <QIcon>
#include <QString>

#include <cstdint>
#include <string>

inline constexpr uint32_t kAboutTitleId = 100;
inline constexpr uint32_t kAppNameId = 1174;
inline constexpr uint32_t kVersionFormatId = 1176;
// The status bar while the window shows a printer's stored media.
inline constexpr uint32_t kStoredCopyStatusId = 66702;
inline constexpr uint32_t kPrivacyTextId = 1876;
inline constexpr uint32_t kAgreeId = 1874;
inline constexpr uint32_t kDisagreeId = 1875;

QString UiText(uint32_t id);
// The text of a field's label, ending in a colon as every label does. The
// lists of settings show the same words as names, without one, so the
// texts themselves carry none.
QString UiLabel(uint32_t id);
// `format` with its one "%s" replaced by `value` (a format without one
// stays as it is).
QString FormatUiText(const std::string& format, const std::string& value);
// The desktop theme's icon of the program, else our own.
QIcon ApplicationIcon();
// A theme icon by its freedesktop name, else our own SVG of that name.
QIcon ThemedIcon(const char* name);

class QWidget;
// The width of a list's untitled column that holds only a check box: wide
// enough for the box and its margins and no wider, so the names beside it
// do not sit after an empty gap.
int CheckColumnWidth(const QWidget* list);
