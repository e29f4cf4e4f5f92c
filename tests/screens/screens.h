#pragma once

// The screens: every window and wizard page of the program in a realistic
// state, rendered by tvl-screens (scripts/screens.sh) to
// <out>/<name>.png. A window joins with one line in AllScreens
// (screens.cpp): its name and a function that makes it, filled, not yet
// shown. The harness shows it, lets it settle, checks that no visible text
// is empty or a raw id, renders it and closes it.

#include <QWidget>

#include <functional>
#include <vector>

class CTVLApp;
class CTVLDoc;

struct ScreenContext {
    CTVLApp& app;
    CTVLDoc& document;
};

struct Screen {
    const char* name;
    std::function<QWidget*(ScreenContext& context)> make;
};

const std::vector<Screen>& AllScreens();
