#pragma once

// Window sizes that follow the layout. Qt sizes a window once, when it is
// first shown, and takes its minimum from the layout without the height
// that word-wrapped texts need at the window's width. A text filled in while
// the window shows (a wizard page's guide, a presenter's first answer) then
// squeezes the controls below it to a few pixels. Here a window's minimum
// is what its layout needs at its width, word-wrapped texts included, and a
// window smaller than that grows to it: when it is shown (before it reaches
// the screen, with the texts its own show handling fills in, a dialog
// centred again on its owner), when its layout changes and when it is
// resized.
//
// Installed once on the application (QtShellWindows::ApplyLook), so the
// program's windows and the screens' pictures are sized by the same path.
// Windows that size themselves (message boxes, file dialogs, fixed sizes)
// are left alone.

#include <QSize>

class QApplication;
class QWidget;

void InstallLayoutSizing(QApplication& application);

// The size the window's layout needs at `width` (its minimum width at
// least); an empty size for a window without a layout.
QSize LayoutNeed(const QWidget* window, int width);
// Sets the window's minimum from its layout and grows it when it is
// smaller; true when the window is one the sizing handles.
bool FitWindowToLayout(QWidget* window);
