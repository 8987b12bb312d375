// Where the driver's dialogs appear: centred on the screen (connect and login) or over the parent
// window's client area and kept on the desktop (setup).
//
// Threads: called from a dialog procedure, on the thread running the dialog.
#pragma once

#include "platform/dialog_host.h"

namespace vrexdrv {

// Centres the window on the screen of the process's dialog host with the given width and height,
// or its own where they are 0.
void CenterWindow(DialogWindow& window, int width, int height);

// The dialog's bounds centred over the parent's client area, then moved back inside the screen
// where it would pass the right or bottom edge, and never to a negative left or top.
DialogRect PlaceOverParent(const DialogRect& dialog, const DialogRect& parent, const DialogRect& screen);

} // namespace vrexdrv
