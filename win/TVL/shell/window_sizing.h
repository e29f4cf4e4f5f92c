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
// are left alone. A window opens within its screen's available area, fitted
// to it when it would be larger, so that its buttons are never off-screen.

#include <QRect>
#include <QSize>

class QApplication;
class QWidget;

void InstallLayoutSizing(QApplication& application);

// The size the window's layout needs at `width` (its minimum width at
// least); an empty size for a window without a layout.
QSize LayoutNeed(const QWidget* window, int width);
// Sets the window's minimum from its layout and grows it when it is
// smaller; true when the window is one the sizing handles. A minimum the
// window's code set (the main window's) gives way to a screen too small for
// it; the layout's own does not.
bool FitWindowToLayout(QWidget* window);

// Where a window may lie on the screen under its middle: the screen's
// available area less the window manager's frame (the title bar's height
// while the window is not yet mapped). Empty without a screen.
QRect ScreenRoom(const QWidget* window);
// A window larger than that room is made as large as the room lets it be
// (never smaller than its layout needs), and a window beyond the room's
// edges is moved onto it. A maximised window is left alone.
void FitWindowToScreen(QWidget* window);
