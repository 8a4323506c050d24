// The display the output buffers share: DirectDraw loaded at run time with its primary surface
// and capabilities, the screen's size and depth, and the display-mode changes a buffer asks for.
#include "presentation/outbuf_display.h"

#include "presentation/outbuf.h"
#include "presentation/outbuf_logic.h"
#include "presentation/win_owners.h"

// Shares one DirectDraw object and one primary surface among callers by counting uses, and reads
// the screen's size, depth, scaling abilities and overlay key from them. The first
// DisplayOpenDirectDraw loads the library, sets the cooperative level, tries a requested mode and
// creates the primary; the last DisplayCloseDirectDraw releases both objects. DisplaySetModeGdi is
// the other way in, refused while DirectDraw has uses, with its own count. Both take the mode from
// g_displayModeRequest and zero it once tried, so later calls do not switch again. Each successful
// open or set needs one matching close or release.
SharedDisplay g_display;

// Planes times bits per plane: a screen of 4 planes with 1 bit each counts as 4.
u32 DisplayGdiBits() {
  WindowDc screen(nullptr);
  return u32(GetDeviceCaps(screen.Get(), PLANES) * GetDeviceCaps(screen.Get(), BITSPIXEL));
}

namespace {

// ~mask + 1 is the two's complement negation, so only the lowest set bit survives: 0xF800 gives
// 0x0800, and 0 gives 0.
u32 LowestBit(u32 mask) { return mask & (~mask + 1); }

void LoadDirectDraw() {
  // The load is tried once per process; a failure is remembered as kDirectDrawAbsent and not tried
  // again.
  if (g_display.module != kDirectDrawNotTried) return;
  UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  g_display.library = LoadLibraryA("DDRAW.DLL");
  SetErrorMode(oldMode);
  if (g_display.library)
    g_display.create = reinterpret_cast<DirectDrawCreateFunc>(
        reinterpret_cast<void*>(GetProcAddress(g_display.library, "DirectDrawCreate")));
  // A library without the entry point counts as absent, and both pointers are nulled together.
  if (!g_display.library || !g_display.create) {
    if (g_display.library) FreeLibrary(g_display.library);
    g_display.library = nullptr;
    g_display.create = nullptr;
    g_display.module = kDirectDrawAbsent;
    return;
  }
  g_display.module = kDirectDrawLoaded;
}

// Needs g_display.dd and g_display.primary to be set already.
void ReadCaps() {
  DDCAPS caps = {};
  caps.dwSize = sizeof(caps);
  // Zeroed first, so a failed GetCaps reads as no scaling ability at all.
  g_display.overlayCaps = g_display.blitCaps = 0;
  if (SUCCEEDED(g_display.dd->GetCaps(&caps, nullptr))) {
    const DWORD fx = caps.dwFXCaps;
    ScaleAbility overlay = {
        (fx & DDFXCAPS_OVERLAYSTRETCHX) != 0, (fx & DDFXCAPS_OVERLAYSTRETCHXN) != 0,
        (fx & DDFXCAPS_OVERLAYSHRINKX) != 0,  (fx & DDFXCAPS_OVERLAYSHRINKXN) != 0,
        (fx & DDFXCAPS_OVERLAYSTRETCHY) != 0, (fx & DDFXCAPS_OVERLAYSTRETCHYN) != 0,
        (fx & DDFXCAPS_OVERLAYSHRINKY) != 0,  (fx & DDFXCAPS_OVERLAYSHRINKYN) != 0};
    ScaleAbility blit = {
        (fx & DDFXCAPS_BLTSTRETCHX) != 0, (fx & DDFXCAPS_BLTSTRETCHXN) != 0,
        (fx & DDFXCAPS_BLTSHRINKX) != 0,  (fx & DDFXCAPS_BLTSHRINKXN) != 0,
        (fx & DDFXCAPS_BLTSTRETCHY) != 0, (fx & DDFXCAPS_BLTSTRETCHYN) != 0,
        (fx & DDFXCAPS_BLTSHRINKY) != 0,  (fx & DDFXCAPS_BLTSHRINKYN) != 0};
    g_display.overlayCaps = OutBufScaleCapsOf(overlay);
    g_display.blitCaps = OutBufScaleCapsOf(blit);
  }
  DDPIXELFORMAT pf = {};
  pf.dwSize = sizeof(pf);
  g_display.primary->GetPixelFormat(&pf);
  g_display.screenBytes = pf.dwRGBBitCount / 8;
  g_display.screenWidth = u32(GetSystemMetrics(SM_CXSCREEN));
  g_display.screenHeight = u32(GetSystemMetrics(SM_CYSCREEN));
  g_display.gdiBits = DisplayGdiBits();
  // For 565 masks this is 0x0800 + 0x0001 = 0x0801, the darkest step of red and blue together.
  g_display.overlayKey = g_display.screenBytes == 1 ? 253 : LowestBit(pf.dwRBitMask) + LowestBit(pf.dwBBitMask);
}

}  // namespace

// Takes a use of the shared DirectDraw state; true when one was taken.
bool DisplayOpenDirectDraw(bool changeMode, HWND window) {
  // A later caller only adds a use: its changeMode and window are ignored and a pending request
  // stays pending.
  if (g_display.uses) {
    ++g_display.uses;
    return true;
  }
  LoadDirectDraw();
  if (g_display.module != kDirectDrawLoaded) return false;
  // Kept in locals until the primary exists, so a failed open leaves the shared pointers and the
  // count as they were.
  ComRef<IDirectDraw> dd;
  if (FAILED(g_display.create(nullptr, dd.Out(), nullptr)) || !dd.Get()) return false;
  DisplayModeRequest& r = g_displayModeRequest;
  const bool change = changeMode && r.Width && r.Height && r.Depth;
  // DirectDraw accepts a mode change only at the exclusive full-screen level, so this comes before
  // SetDisplayMode.
  if (FAILED(dd->SetCooperativeLevel(window, change ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN
                                                    : DDSCL_NORMAL)))
    return false;
  if (change) {
    u32 depths[3];
    const u32 count = OutBufDepthOrder(r.Depth, depths);
    for (u32 i = 0; i < count; ++i) {
      if (FAILED(dd->SetDisplayMode(r.Width, r.Height, depths[i]))) continue;
      // A mode is settled on only when GDI reports the depth asked for; otherwise the next depth
      // is tried.
      if (DisplayGdiBits() == depths[i]) break;
    }
    r = DisplayModeRequest{0, 0, 0};
  }
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  ComRef<IDirectDrawSurface> primary;
  if (FAILED(dd->CreateSurface(&desc, primary.Out(), nullptr)) || !primary.Get()) return false;
  g_display.dd = dd.Release();
  g_display.primary = primary.Release();
  // Comes after the mode change and the two assignments, since it reads the new mode through them.
  ReadCaps();
  g_display.uses = 1;
  return true;
}

void DisplayCloseDirectDraw() {
  // An extra close does nothing. The library stays loaded, so the next open goes straight to
  // creating the object.
  if (g_display.uses == 0 || --g_display.uses != 0) return;
  if (g_display.primary) g_display.primary->Release();
  g_display.primary = nullptr;
  if (g_display.dd) g_display.dd->Release();
  g_display.dd = nullptr;
}

// Changes the display mode through GDI (when DirectDraw does not drive the screen) and takes
// a GDI use; 0 when DirectDraw has a use.
s32 DisplaySetModeGdi(HWND window, bool changeMode) {
  if (g_display.uses) return 0;
  DisplayModeRequest& r = g_displayModeRequest;
  if (changeMode && r.Width && r.Height && r.Depth) {
    u32 depths[3];
    const u32 count = OutBufDepthOrder(r.Depth, depths);
    bool found = false;
    for (u32 i = 0; i < count && !found; ++i) {
      DEVMODEA mode = {};
      mode.dmSize = sizeof(mode);
      mode.dmBitsPerPel = depths[i];
      mode.dmPelsWidth = r.Width;
      mode.dmPelsHeight = r.Height;
      mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
      if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) continue;
      // Set as soon as one change succeeds, even if the depth check then undoes it, so the last
      // release restores the mode.
      g_display.gdiModeChanged = true;
      if (DisplayGdiBits() == depths[i]) {
        found = true;
      } else {
        // A null mode returns to the settings stored in the registry.
        ChangeDisplaySettingsA(nullptr, CDS_FULLSCREEN);
      }
    }
    // With no depth accepted, only the size is asked for; dmFields leaves the depth out.
    if (!found) {
      DEVMODEA mode = {};
      mode.dmSize = sizeof(mode);
      mode.dmPelsWidth = r.Width;
      mode.dmPelsHeight = r.Height;
      mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
      if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) {
        g_display.gdiModeChanged = true;
      }
    }
    r = DisplayModeRequest{0, 0, 0};
  }
  // Read after the mode change, so the sizes are those of the mode now in force.
  g_display.screenWidth = u32(GetSystemMetrics(SM_CXSCREEN));
  g_display.screenHeight = u32(GetSystemMetrics(SM_CYSCREEN));
  g_display.gdiBits = DisplayGdiBits();
  g_display.screenBytes = g_display.gdiBits / 8;
  ++g_display.gdiUses;
  return 1;
}

void DisplayReleaseGdiUse() {
  if (g_display.gdiUses == 0 || --g_display.gdiUses != 0) return;
  if (g_display.gdiModeChanged) {
    ChangeDisplaySettingsA(nullptr, CDS_FULLSCREEN);
    g_display.gdiModeChanged = false;
  }
}
