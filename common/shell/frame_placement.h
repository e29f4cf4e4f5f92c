#pragma once

// Where the main window opens and what is kept of it when it closes: the
// window's normal rectangle and show state, stored under the product key of
// the current user, and the widths of the main window's panes.

#include <cstdint>
#include <optional>

#include "common/foundation/registry_settings.h"  // WindowPlacement

// Show states of a placement.
inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMinimized = 2;
inline constexpr uint32_t kShowMaximized = 3;

// The first-run rectangle, which is also the smallest the window may get.
inline constexpr int kMainFrameLeft = 100;
inline constexpr int kMainFrameTop = 100;
inline constexpr int kMainFrameMinWidth = 850;
inline constexpr int kMainFrameMinHeight = 650;

// The main window's panes: the form's height, and the widths of the five
// columns below it (spacer, categories, spacer, media list, spacer).
inline constexpr int kMainFormHeight = 150;
inline constexpr int kPaneColumnWidths[5] = {13, 202, 6, 592, 13};
inline constexpr int kMediaListMinWidth = 592;

// The five stored values as they read (0 when missing).
struct StoredPlacement {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t showCmd = 0;
};
StoredPlacement ReadStoredPlacement();

// The placement to apply when the window opens: only when right and
// bottom are both set; otherwise the window keeps its first-run rectangle.
std::optional<WindowPlacement> PlacementToRestore(const StoredPlacement& stored);
// What is stored when the window closes: a minimised window is kept as a
// normal one, so that it never opens minimised.
WindowPlacement PlacementToSave(WindowPlacement current);

// The width of the media list column when the client area is `clientWidth`
// wide and the splitter leaves `gap` between panes: it takes all the room
// the other columns leave, and never less than its minimum.
int MediaListColumnWidth(int clientWidth, int gap);
