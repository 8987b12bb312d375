// Dialog placement.
#include "driver/setup/placement.h"

#include <algorithm>

namespace vrexdrv {

// Works out where dialogs go. CenterWindow moves the window itself, while PlaceOverParent only
// returns a rectangle and leaves the move to its caller. Both split the leftover space in half
// with integer division.
void CenterWindow(DialogWindow& window, int width, int height) {
    const DialogRect own = window.Bounds();
    const DialogRect screen = CurrentDialogHost().Screen();
    DialogRect placed;
    placed.width = width != 0 ? width : own.width;
    placed.height = height != 0 ? height : own.height;
    placed.left = screen.left + (screen.width - placed.width) / 2;
    placed.top = screen.top + (screen.height - placed.height) / 2;
    window.Move(placed);
}

DialogRect PlaceOverParent(const DialogRect& dialog, const DialogRect& parent, const DialogRect& screen) {
    DialogRect placed = dialog;
    placed.left = parent.left + (parent.width - dialog.width) / 2;
    placed.top = parent.top + (parent.height - dialog.height) / 2;
    const int right = screen.left + screen.width;
    const int bottom = screen.top + screen.height;
    if (placed.left + placed.width > right)
        placed.left = right - placed.width;
    if (placed.top + placed.height > bottom)
        placed.top = bottom - placed.height;
    // Done last, so a dialog wider than the screen keeps its left edge: 900 on a screen 800 wide
    // starting at 0 is pulled to -100, then to 0.
    placed.left = std::max(placed.left, 0);
    placed.top = std::max(placed.top, 0);
    return placed;
}

} // namespace vrexdrv
