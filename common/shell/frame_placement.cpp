/*
 * Converts between stored registry numbers and a window placement, and works out the media list's
 * width. What ReadStoredPlacement returns is the input of PlacementToRestore.
 */
#include "common/shell/frame_placement.h"

#include <algorithm>

StoredPlacement ReadStoredPlacement()
{
    StoredPlacement stored;
    stored.left = ReadProductRegDword(kRegWindowPositionLeft);
    stored.top = ReadProductRegDword(kRegWindowPositionTop);
    stored.right = ReadProductRegDword(kRegWindowPositionRight);
    stored.bottom = ReadProductRegDword(kRegWindowPositionBottom);
    stored.showCmd = ReadProductRegDword(kRegWindowShowCmd);
    return stored;
}

std::optional<WindowPlacement> PlacementToRestore(const StoredPlacement& stored)
{
    if (stored.right == 0 || stored.bottom == 0) return std::nullopt;
    WindowPlacement placement;
    placement.showCmd = stored.showCmd;
    // The casts bring back negative coordinates, which the registry holds as unsigned: 0xFFFFFF38
    // becomes -200.
    placement.normalPosition = {static_cast<int32_t>(stored.left), static_cast<int32_t>(stored.top),
                                static_cast<int32_t>(stored.right), static_cast<int32_t>(stored.bottom)};
    return placement;
}

WindowPlacement PlacementToSave(WindowPlacement current)
{
    if (current.showCmd == kShowMinimized) current.showCmd = kShowNormal;
    return current;
}

int MediaListColumnWidth(int clientWidth, int gap)
{
    constexpr int columns = static_cast<int>(std::size(kPaneColumnWidths));
    int others = 0;
    for (int i = 0; i < columns; ++i)
        if (i != 3) others += kPaneColumnWidths[i];
    // The other columns add up to 13 + 202 + 6 + 13 = 234. With a gap of 4, a client width of 1000
    // gives 1000 - 16 - 234 = 750; 800 gives 550, raised to 592.
    return std::max(kMediaListMinWidth, clientWidth - (columns - 1) * gap - others);
}
