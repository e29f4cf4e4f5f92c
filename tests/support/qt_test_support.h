#pragma once

// What the tests of windows share: the controls of a window by object name
// (the spec's control ids: "list1806"), a step run once the next modal
// window is up (to answer a dialog the code under test opens), and the check
// that a window shows no empty text and no raw text id.
//
// Suites made with tvl_add_qt_test run offscreen with the fixed font of the
// screens; their main (qt_test_main.cpp) makes the QApplication.

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qttest {

// The font every window test and screen uses, so that sizes do not depend
// on the machine's fonts.
void ApplyFixedFont();

template <class T>
T* Find(QWidget* window, const char* objectName)
{
    return window->findChild<T*>(QString::fromLatin1(objectName));
}

// Runs `step` with the window that is modal next (a dialog the code under
// test opens and waits on); gives up after `limit`.
void WhenModal(std::function<void(QWidget* modal)> step,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
// Runs the event loop until `done` or `limit`; false when it timed out.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Every visible text of the window that is empty (a label, a button, a
// menu, an action, the title) or still shows a raw id or an unfilled
// format ("1303", "%s"), as "<object name>: <what>". A label marked with the
// property "tvlMayBeEmpty" may be empty (a status pane).
std::vector<std::string> VisibleTextProblems(QWidget* window);

// Every control that its window is too small for, as "<object name>:
// <what>": a text box, button, list choice or slider lower than it needs,
// a check or radio box or a one-line text narrower than its text, a
// word-wrapped text lower than its lines. What a scroll area shows in part
// (a list's rows, an editor's lines) is not counted.
std::vector<std::string> SqueezedControls(QWidget* window);

}  // namespace qttest
