// The mouse cursor over a buffer drawn straight into the primary surface.
#ifndef PRESENTATION_OUTBUF_CURSOR_H
#define PRESENTATION_OUTBUF_CURSOR_H

#include <windows.h>
#include <ddraw.h>

#include "qor_types.h"

// Whether the mouse cursor is drawn by software into the primary surface (and so would be
// overwritten by drawing there). Cached per cursor, surface pointer and depth.
u32 CursorIsSoftware(IDirectDrawSurface* primary, HCURSOR cursor);
// Hides the cursor when it overlaps the screen rectangle (x, y, w, h), given in the window's
// client coordinates when window is not null; returns how many times it was hidden.
u32 HideCursor(HWND window, s32 x, s32 y, u32 w, u32 h);
// Shows the cursor `count` times, undoing HideCursor.
void ShowCursorTimes(u32 count);

#endif
