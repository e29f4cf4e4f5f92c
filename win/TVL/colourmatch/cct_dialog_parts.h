#pragma once

// What the colour-matching wizard's pages share: the boxes of a text or a
// text id, owned by the page, and the texts of the pages' own labels.

#include <QWidget>

#include <cstdint>

#include "common/colourmatch/cct_messages.h"

inline constexpr uint32_t kCctWizardTitleId = 50100;
inline constexpr uint32_t kCctNextTextId = 50107;
inline constexpr uint32_t kCctBackTextId = 50108;

// Information box and error box; one that asks shows as a question
// (ComposeMessageBox).
int ShowCctInfo(QWidget* owner, const CctMessageText& text, uint32_t style);
int ShowCctError(QWidget* owner, const CctMessageText& text, uint32_t style);
