// The display the output buffers share: DirectDraw (loaded at run time, one set of objects for
// every buffer, counted by uses), the screen's size and depth, and the display-mode changes of
// g_displayModeRequest, made through DirectDraw or, without it, through GDI.
#ifndef PRESENTATION_OUTBUF_DISPLAY_H
#define PRESENTATION_OUTBUF_DISPLAY_H

#include <windows.h>
#include <ddraw.h>

#include "qor_types.h"

typedef HRESULT(WINAPI* DirectDrawCreateFunc)(GUID* driver, LPDIRECTDRAW* object,
                                              IUnknown* outer);

enum DirectDrawModule { kDirectDrawNotTried, kDirectDrawAbsent, kDirectDrawLoaded };

struct SharedDisplay {
  DirectDrawModule module = kDirectDrawNotTried;
  HMODULE library = nullptr;
  DirectDrawCreateFunc create = nullptr;
  IDirectDraw* dd = nullptr;
  IDirectDrawSurface* primary = nullptr;
  u32 uses = 0;
  u32 overlayCaps = 0, blitCaps = 0;
  u32 screenBytes = 0, gdiBits = 0, screenWidth = 0, screenHeight = 0;
  u32 overlayKey = 0;
  u32 gdiUses = 0;
  bool gdiModeChanged = false;
};
extern SharedDisplay g_display;

// Bits per pixel of the screen as GDI sees it.
u32 DisplayGdiBits();

// Takes a use of the shared DirectDraw state, opening it (and changing the display mode when
// changeMode and a mode is requested) for the first; true when one was taken.
bool DisplayOpenDirectDraw(bool changeMode, HWND window);
void DisplayCloseDirectDraw();

// Changes the display mode through GDI (when DirectDraw does not drive the screen) and takes
// a GDI use; 0 when DirectDraw has a use.
s32 DisplaySetModeGdi(HWND window, bool changeMode);
// Gives a GDI use back; the last one restores a changed mode.
void DisplayReleaseGdiUse();

#endif
