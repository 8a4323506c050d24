// vexaplay: plays Vexa files from its command line (or the video appended to its own program
// file) in a window or full screen with sound; a screensaver when its name ends in "scr".
// The decisions live in the portable modules (settings, texts, loop); this file is the window,
// the message loop and the calls into the decoder, the copy and the output buffer.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <string.h>

#include "common/profile_keys.h"
#include "common/site_address.h"
#include "common/version_reminder.h"
#include "decoder/allocator.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/timer.h"
#include "foundations/cmdline.h"
#include "player/logo_data.h"
#include "player/player_loop.h"
#include "player/player_resources.h"
#include "player/player_settings.h"
#include "player/player_text.h"
#include "player/saver_password.h"
#include "presentation/copy_movie.h"
#include "presentation/outbuf.h"
#include "presentation/sound_dsound_win.h"
#include "presentation/sound_waveout_win.h"

namespace {

const char kClassName[] = "VexaWin";
const char kErrorCaption[] = "Vexa Error";
const u32 kBlackExtent = 4096;

// The whole state of the one player window. It is a global because the window procedure and the
// host callbacks reach it without a pointer. Static zeroing suits its fields except EmbeddedFile,
// whose empty value is INVALID_HANDLE_VALUE; Run sets that before anything can close it.
struct PlayerApp {
  HINSTANCE Instance;
  HWND Window;
  PlayerState State;
  PlayerHost Host;
  Movie* Current;
  OutBuf* Buf;
  // The last file's buffer, kept by HostCloseFile until the next HostOpenFile has tried to open
  // its own.
  OutBuf* Spare;
  // Owned here and not by the movie that reads from it, so it is closed after that movie.
  HANDLE EmbeddedFile;
  char ModuleName[MAX_PATH];
  u32 PaintBlack;
  // StatsHeight stays 0 until SizeWindow has measured the line, and 0 turns its drawing off.
  u32 StatsTop, StatsHeight;
  char StatsText[kPlayerStatsBytes];  // the line last drawn, drawn again by every paint
  PlaybackSummary Summary;
  u32 HaveSummary;
  u32 TimerPeriodSet;
  u32 SaverRunningSet;
};

PlayerApp g_app;

// These are live values, not just what was typed: opening, closing and the logo rewrite PlayX,
// PlayY and some flags as the player goes.
PlayerSettings& Settings() { return g_app.State.Settings; }

void BlackenWindow(HWND w) {
  HDC dc = GetDC(w);
  if (!dc) return;
  PatBlt(dc, 0, 0, kBlackExtent, kBlackExtent, BLACKNESS);
  ReleaseDC(w, dc);
}

// Resetting the handle makes a second call do nothing, which the closing paths rely on.
void CloseEmbeddedFile() {
  if (g_app.EmbeddedFile != INVALID_HANDLE_VALUE) CloseHandle(g_app.EmbeddedFile);
  g_app.EmbeddedFile = INVALID_HANDLE_VALUE;
}

// A file opened for the movie to read from `offset` on; INVALID_HANDLE_VALUE on failure.
HANDLE OpenFileAt(const char* name, u64 offset) {
  HANDLE f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (f == INVALID_HANDLE_VALUE) return f;
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  // The system takes a signed distance, so an offset above the signed range is turned away instead
  // of becoming negative.
  if (offset > u64(0x7FFFFFFFFFFFFFFFll) || !SetFilePointerEx(f, to, nullptr, FILE_BEGIN)) {
    CloseHandle(f);
    return INVALID_HANDLE_VALUE;
  }
  return f;
}

int FrontEndBeside() {
  // The 16 spare bytes hold the 13 of the new name even behind a path of full length. An empty
  // module name leaves a bare name, looked up in the current directory.
  char path[MAX_PATH + 16];
  CopyBounded(path, sizeof path, g_app.ModuleName);
  char* slash = strrchr(path, '\\');
  char* other = strrchr(path, '/');
  if (other > slash) slash = other;
  char* name = slash ? slash + 1 : path;
  CopyBounded(name, sizeof path - size_t(name - path), "qorvideo.exe");
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The one-shot settings of the decoder core for the next open, with their flags.
u32 StorePreOpenSettings() {
  const PlayerSettings& s = Settings();
  u32 flags = s.OpenFlags;
  // A negative rate is dropped without a flag, while the 0/0 of a bare /F goes through.
  if (s.RateGiven && s.RateNum >= 0) {
    g_movieSettings.RateNum = u32(s.RateNum);
    g_movieSettings.RateDen = s.RateDen;
    flags |= kOpenPresetRate;
  }
  if (s.TrackGiven) {
    g_movieSettings.TrackCount = 1;
    g_movieSettings.TrackIds[0] = u32(s.TrackId);
    flags |= kOpenPresetTracks;
  }
  if (s.ReadSpeed != kNotGiven) {
    g_movieSettings.ReadSpeed = s.ReadSpeed;
    flags |= kOpenPresetSpeed;
  }
  if (s.ReadBufferSize != kNotGiven) {
    g_movieSettings.ReadBufferSize = s.ReadBufferSize;
    flags |= kOpenPresetBuffer;
  }
  return flags;
}

// Both the failures found here and those of the decoder leave their text for MovieLastError, which
// HostOpenFile shows. A file handle stays in g_app even when MovieOpen fails; HostCloseFile or
// Finish closes it later.
Movie* OpenNamedMovie(const char* name) {
  const u32 flags = StorePreOpenSettings();
  char file[1024];
  const PlayerName n = PlayerResolveName(name, file, sizeof file);
  if (n.Kind == kNameOwnProgram) {
    g_app.EmbeddedFile = OpenFileAt(g_app.ModuleName, n.Offset);
    if (g_app.EmbeddedFile == INVALID_HANDLE_VALUE) {
      MovieSetError("Error opening EXE file.");
      return nullptr;
    }
    return MovieOpen(g_app.EmbeddedFile, flags | kOpenFileHandle);
  }
  if (n.Kind == kNameBadOffset) {
    MovieSetError("Error opening file.");
    return nullptr;
  }
  if (n.Kind == kNameEmbedded) {
    g_app.EmbeddedFile = OpenFileAt(file, n.Offset);
    if (g_app.EmbeddedFile == INVALID_HANDLE_VALUE) {
      MovieSetError("Error opening file.");
      return nullptr;
    }
    return MovieOpen(g_app.EmbeddedFile, flags | kOpenFileHandle);
  }
  return MovieOpen(file, flags);
}

// Sizes the window around the video, with room for the statistics line above it.
void SizeWindow(u32 width, s32 x, s32 y, u32 height) {
  PlayerSettings& s = Settings();
  if (s.ShowStats) {
    HDC dc = GetDC(g_app.Window);
    SIZE extent = {0, 0};
    if (dc) {
      GetTextExtentPoint32A(dc, kPlayerStatsSample, int(strlen(kPlayerStatsSample)), &extent);
      ReleaseDC(g_app.Window, dc);
    }
    const u32 w = u32(extent.cx) + 8, h = u32(extent.cy);
    // The line takes the video's old top edge and the video moves down by the line's height: with
    // PlayY 0 and a height of 16, the line covers rows 0 to 15 and the video starts at 16.
    g_app.StatsTop = u32(s.PlayY > 0 ? s.PlayY : 0);
    if (width < w) {
      // Half the added width, rounded down to a multiple of 4: for widths 320 and 331 that is 5,
      // then 4.
      s.PlayX += s32(((w - width) / 2) & ~3u);
      width = w;
    }
    s.PlayY += s32(h);
    height += h;
    g_app.StatsHeight = h;
  }
  SetWindowPos(g_app.Window, nullptr, x, y, int(width), int(height), SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageA(g_app.Window, WM_NCPAINT, 1, 0);
}

void ShowError(const char* text) {
  MessageBoxA(g_app.Window, text, kErrorCaption, MB_OK | MB_ICONERROR);
}

// Opens one name and sets up its buffer and window.
int HostOpenFile(void*, const char* name) {
  PlayerSettings& s = Settings();
  // A name starting with a colon plays from the program itself and skips the reminder. For other
  // names the reminder is asked for only when the other program lies beside this one, and a true
  // answer stops here without an error box.
  if (name[0] != ':' && FrontEndBeside() && VersionCheckRemind(g_app.Window)) return 0;
  Movie* m = OpenNamedMovie(name);
  if (!m) {
    ShowError(MovieLastError());
    // Destroying the window posts the quit message through WM_DESTROY, which is how an error ends
    // the player.
    DestroyWindow(g_app.Window);
    return 0;
  }
  g_app.Current = m;

  u32 widthClass, heightClass;
  // Both extents must be taken here, before the doubling below changes m->Width and m->Height.
  const u32 shownW = PlayerScaleExtent(s.WidthNum, s.WidthDen, kWidthClassBit, m->Width, s.ScreenWidth, &widthClass);
  const u32 shownH = PlayerScaleExtent(s.HeightNum, s.HeightDen, kHeightClassBit, m->Height, s.ScreenHeight, &heightClass);
  u32 bufFlags = (s.OutBufOpenFlags & ~kOutBufScaleNeeds) | widthClass | heightClass;
  // When no scaling mode is set and the shown size is exactly twice the video's in one or both
  // directions, the copy does the doubling itself. A 320x240 video shown at 640x480 becomes
  // kScaleModeBoth, and the buffer is then opened at 640x480.
  if (ScaleModeOf(m->OpenFlags) == kScaleModeNone) {
    const bool sameW = shownW == m->Width, twiceW = u64(shownW) == 2ull * m->Width;
    const bool sameH = shownH == m->Height, twiceH = u64(shownH) == 2ull * m->Height;
    u32 mode = kScaleModeNone;
    if (sameW && twiceH) mode = kScaleModeTall;
    if (twiceW && sameH) mode = kScaleModeWide;
    if (twiceW && twiceH) mode = kScaleModeBoth;
    if (mode) {
      m->OpenFlags |= ScaleModeBits(mode);
      if (ScaleModeDoublesHeight(mode)) m->Height *= 2;
      if (ScaleModeDoublesWidth(mode)) m->Width *= 2;
      bufFlags &= ~kOutBufScaleNeeds;  // the copy doubles; the blit does not scale
    }
  }
  if (s.BlackBackground || s.ShowStats) g_app.PaintBlack = 1;

  OutBuf* buf = OutBufOpen(g_app.Window, m->Width, m->Height, bufFlags);
  // The first try runs while the old buffer is still open. If the two cannot exist together, the
  // try after closing the old one may succeed.
  if (g_app.Spare) {
    OutBufClose(g_app.Spare);
    g_app.Spare = nullptr;
    if (!buf) buf = OutBufOpen(g_app.Window, m->Width, m->Height, bufFlags);
  }
  if (!buf) {
    ShowWindow(g_app.Window, SW_HIDE);
    ShowError(OutBufLastError);
    DestroyWindow(g_app.Window);
    MovieClose(m);
    g_app.Current = nullptr;
    return 0;
  }
  g_app.Buf = buf;
  OutBufSetDestSize(buf, shownW, shownH);

  const s32 screenW = s32(buf->ScreenWidth), screenH = s32(buf->ScreenHeight);
  // The centre value is replaced by a real position: a 646-pixel window on a 1024-pixel screen
  // gives 189, rounded down to 188. A window wider than the screen is moved left by ClientX, which
  // brings its client area to the screen's edge.
  if (s.PlayX == kPlayCentred)
    s.PlayX = s32(buf->WindowWidth) > screenW ? -buf->ClientX : ((screenW - s32(buf->WindowWidth)) / 2) & ~3;
  if (s.PlayY == kPlayCentred)
    s.PlayY = s32(buf->WindowHeight) > screenH ? -buf->ClientY : (screenH - s32(buf->WindowHeight)) / 2;
  s32 winX, winY;
  u32 winW, winH;
  // On a black background the window covers the screen with its frame pushed outside, and PlayX
  // and PlayY stay as the video's place inside it. Otherwise the window itself goes to that place
  // and the video starts at its client origin, hence the zeros.
  if (s.BlackBackground) {
    OutBufAlignPosition(buf, &s.PlayX, &s.PlayY);
    winX = -buf->ClientX;
    winY = -buf->ClientY;
    winW = u32(screenW) + buf->FrameWidth;
    winH = u32(screenH) + buf->FrameHeight;
  } else {
    winX = s.PlayX;
    winY = s.PlayY;
    winW = buf->WindowWidth;
    winH = buf->WindowHeight;
    s.PlayX = s.PlayY = 0;
  }
  // Comes before OutBufSetScreenPos because the statistics line may shift PlayX and PlayY.
  SizeWindow(winW, winX, winY, winH);
  ShowWindow(g_app.Window, SW_SHOWNORMAL);
  OutBufSetScreenPos(buf, s.PlayX, s.PlayY);

  // The interlaced modes leave every other line to the window's black.
  const u32 mode = ScaleModeOf(m->OpenFlags);
  if (mode == kScaleModeTallInterlaced || mode == kScaleModeWideInterlaced || mode == kScaleModeInterlaced) {
    RECT r = {s.PlayX, s.PlayY, s.PlayX + s32(shownW), s.PlayY + s32(shownH)};
    InvalidateRect(g_app.Window, &r, FALSE);
    g_app.PaintBlack = 1;
  }
  // Set once, and undone by Finish through the flag. On the 9x family this setting holds back
  // Ctrl+Alt+Del while a saver with a password runs.
  if (g_app.State.SaverMode == kSaverRunWithPassword && !g_app.SaverRunningSet) {
    UINT old;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, &old, 0);
    g_app.SaverRunningSet = 1;
  }
  // A 1 ms timer period makes short sleeps more exact; it has to be paired with timeEndPeriod, so
  // the flag records it.
  if (!g_app.TimerPeriodSet) {
    timeBeginPeriod(1);
    g_app.TimerPeriodSet = 1;
  }
  return 1;
}

void HostCloseFile(void*) {
  // The movie goes before the file it reads from, which CloseEmbeddedFile releases below.
  if (g_app.Current) MovieClose(g_app.Current);
  g_app.Current = nullptr;
  if (g_app.Buf) {
    if (g_app.Spare) OutBufClose(g_app.Spare);
    g_app.Spare = g_app.Buf;
    g_app.Buf = nullptr;
  }
  CloseEmbeddedFile();
  // The user may have moved the window, so its present corner becomes the place for the next file.
  // With a black background PlayX and PlayY are offsets inside the window and must be left alone.
  if (!Settings().BlackBackground) {
    RECT r;
    if (GetWindowRect(g_app.Window, &r)) {
      Settings().PlayX = r.left;
      Settings().PlayY = r.top;
    }
  }
}

int HostStartLogo(void*) {
  PlayerSettings& s = Settings();
  // The summary has to be taken while the played movie is still open; afterwards Current is the
  // logo.
  if (g_app.Current) {
    MovieFillSummary(g_app.Current, &g_app.Summary);
    g_app.HaveSummary = 1;
  }
  Movie* logo = MovieOpenImage(kLogoVexa, kLogoVexaBytes, kOpenImage);
  if (g_app.Current) MovieClose(g_app.Current);
  CloseEmbeddedFile();
  g_app.Current = logo;
  if (!logo) return 0;
  BlackenWindow(g_app.Window);

  OutBuf* buf = g_app.Buf;
  if (!buf || buf->Width < logo->Width || buf->Height < logo->Height) {
    // The chosen display mode is too small for the logo, so its buffer is closed and the logo is
    // shown in a window without the mode change or the black background.
    if ((s.OutBufOpenFlags & kOutBufChangeMode) &&
        (s.ScreenWidth < logo->Width || s.ScreenHeight < logo->Height)) {
      s.OutBufOpenFlags &= ~kOutBufChangeMode;
      if (buf) OutBufClose(buf);
      buf = g_app.Buf = nullptr;
      s.BlackBackground = 0;
    }
    // The old buffer is closed after the new one exists, so a failure here leaves one that is
    // still open to Finish.
    OutBuf* fresh = OutBufOpen(g_app.Window, logo->Width, logo->Height, s.OutBufOpenFlags & ~kOutBufScaleNeeds);
    if (!fresh) {
      MovieClose(logo);
      g_app.Current = nullptr;
      return 0;
    }
    if (buf) OutBufClose(buf);
    buf = g_app.Buf = fresh;
    if (!s.BlackBackground) {
      const s32 x = (s32(buf->ScreenWidth) - s32(buf->WindowWidth)) / 2;
      const s32 y = (s32(buf->ScreenHeight) - s32(buf->WindowHeight)) / 2;
      SetWindowPos(g_app.Window, nullptr, x, y, int(buf->WindowWidth), int(buf->WindowHeight),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      s.PlayX = s.PlayY = 0;
    }
  } else {
    // The reused buffer still holds the last frame, which would show around the logo.
    OutBufFillBlack(buf);
  }
  OutBufSetDestSize(buf, buf->Width, buf->Height);
  // Centres the logo inside the buffer: 640 against 320 moves it by 160. The difference is made
  // signed before halving, so a narrower buffer gives a negative shift.
  s.PlayX += s32(buf->Width - logo->Width) / 2;
  s.PlayY += s32(buf->Height - logo->Height) / 2;
  OutBufSetScreenPos(buf, s.PlayX, s.PlayY);
  return 1;
}

int HostHasMovie(void*) { return g_app.Current != nullptr; }
int HostShouldWait(void*) { return g_app.Current ? MovieShouldWait(g_app.Current) : 0; }

// Needs a current movie; only the buffer may be missing. Setting PaintBlack makes later paints
// clear what lies around the video.
void HostDrawFrame(void*) {
  Movie* m = g_app.Current;
  OutBuf* buf = g_app.Buf;
  g_app.PaintBlack = 1;
  if (MovieDecodeFrame(m)) {
    // The file could not be read on (cut short, or a failing device): it ends here with the
    // read error, as every error ends the player, rather than stepping through frames that
    // were never read and finishing as if complete.
    MovieSetPaused(m, 1);
    ShowError(MovieLastError());
    g_app.State.ExitCode = 1;
    g_app.State.Destroying = 1;
    DestroyWindow(g_app.Window);
    return;
  }
  if (!buf) return;
  if (OutBufLock(buf)) {
    // Never past the buffer: the logo may meet a buffer smaller in one direction.
    const u32 w = m->Width < buf->Width ? m->Width : buf->Width;
    const u32 h = m->Height < buf->Height ? m->Height : buf->Height;
    MovieCopyFrame(m, buf->Buffer, buf->Pitch, buf->Height, 0, 0, 0, 0, w, h,
                   buf->Flags | Settings().DisplayFlags);
    // Paint asks for a full copy with this flag. It is cleared after a copy was made, so a failed
    // lock keeps the request for the next frame.
    Settings().DisplayFlags &= ~kCopyAll;
    OutBufUnlock(buf);
  }
  // A negative count is passed on as no rectangles, since the cast would turn it into a huge
  // number.
  const int count = MovieCollectDirtyRects(m, buf->Flags);
  OutBufBlitRects(buf, m->DirtyRects, u32(count > 0 ? count : 0));
}

int HostAtLastFrame(void*) { return g_app.Current && g_app.Current->CurrentFrame == g_app.Current->FrameCount; }
void HostAdvanceFrame(void*) {
  if (g_app.Current) MovieAdvanceFrame(g_app.Current);
}

// The statistics line: yellow on black, centred on its rectangle above the video. (x, y) is
// where the client area's origin lies in the DC.
void DrawStatsLine(HDC dc, s32 x, s32 y) {
  RECT client;
  GetClientRect(g_app.Window, &client);
  const s32 top = y + s32(g_app.StatsTop);
  RECT line = {x, top, x + client.right, top + s32(g_app.StatsHeight)};
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SetTextColor(dc, RGB(255, 255, 0));
  SetBkColor(dc, RGB(0, 0, 0));
  // The opaque rectangle wipes the previous text, so a shorter line leaves no digits behind.
  ExtTextOutA(dc, x + client.right / 2, line.top, ETO_OPAQUE | ETO_CLIPPED, &line, g_app.StatsText,
              UINT(strlen(g_app.StatsText)), nullptr);
}

// Draws the line through the buffer's DC: with DirectDraw that is the primary surface itself,
// whose next frame would cover what GDI drew into the window.
void ShowStatsLine() {
  if (!g_app.Buf) {
    HDC dc = GetDC(g_app.Window);
    if (!dc) return;
    DrawStatsLine(dc, 0, 0);
    ReleaseDC(g_app.Window, dc);
    return;
  }
  s32 x, y;
  HDC dc = OutBufGetDc(g_app.Buf, &x, &y);
  if (!dc) return;
  DrawStatsLine(dc, x, y);
  OutBufReleaseDc(g_app.Buf, dc);
}

void HostDrawStats(void*) {
  if (!g_app.Current || !g_app.StatsHeight) return;
  RecentFrameStats st;
  MovieFillRecentStats(g_app.Current, 0, &st);
  PlayerFormatStats(st, g_app.StatsText, sizeof g_app.StatsText);
  ShowStatsLine();
}

void HostSetPaused(void*, u32 paused) {
  if (g_app.Current) MovieSetPaused(g_app.Current, paused ? 1 : 0);
}

void HostTakeSummary(void*) {
  if (!g_app.Current) return;
  MovieFillSummary(g_app.Current, &g_app.Summary);
  g_app.HaveSummary = 1;
}

void HostDestroyWindow(void*) { DestroyWindow(g_app.Window); }
int HostCheckPassword(void*) { return PlayerCheckSaverPassword(g_app.Window); }
u32 HostNow(void*) { return QORTimerRead(); }
void HostSleep(void*, u32 ms) { Sleep(ms); }

// Ties the portable loop to this window: PlayerBegin and PlayerLoopIdle get this table. The
// callbacks work on g_app directly and ignore the context they are handed.
void FillHost(PlayerHost* h) {
  h->Context = &g_app;
  h->Now = HostNow;
  h->Sleep = HostSleep;
  h->OpenFile = HostOpenFile;
  h->CloseFile = HostCloseFile;
  h->StartLogo = HostStartLogo;
  h->HasMovie = HostHasMovie;
  h->ShouldWait = HostShouldWait;
  h->DrawFrame = HostDrawFrame;
  h->AtLastFrame = HostAtLastFrame;
  h->AdvanceFrame = HostAdvanceFrame;
  h->DrawStats = HostDrawStats;
  h->SetPaused = HostSetPaused;
  h->TakeSummary = HostTakeSummary;
  h->DestroyWindow = HostDestroyWindow;
  h->CheckPassword = HostCheckPassword;
}

void Paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (dc && g_app.PaintBlack) PatBlt(dc, 0, 0, kBlackExtent, kBlackExtent, BLACKNESS);
  Settings().DisplayFlags |= kCopyAll;
  if (g_app.Buf) OutBufBlitRects(g_app.Buf, nullptr, 1);
  // The blackening covers the statistics line too; without this it would stay black until
  // the next frame, which a paused or slow movie may not show for a long time.
  if (dc && Settings().ShowStats && g_app.StatsHeight && g_app.StatsText[0]) ShowStatsLine();
  EndPaint(w, &ps);
}

void OpenMakerPage() {
  ShellExecuteA(g_app.Window, "open", MAKER_SITE_ADDRESS "/?from=vexaplay&ver=" PLAYER_VERSION,
                nullptr, nullptr, SW_SHOW);
}

LRESULT CALLBACK PlayerWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  PlayerState* st = &g_app.State;
  const PlayerHost* host = &g_app.Host;
  const bool saver = PlayerSaverRuns(st);
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      PlayerOnFocus(st, host, 1);
      return 0;
    case WM_KILLFOCUS:
      PlayerOnFocus(st, host, 0);
      return 0;
    case WM_PAINT:
      Paint(w);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, so the system does not clear the window and Paint alone
      // decides on black.
      return 1;
    case WM_CHAR:
      PlayerOnChar(st, host, u32(wp));
      return 1;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      PlayerOnKeyOrButton(st, host);
      return 0;
    case WM_MOUSEMOVE:
      // The coordinates are signed: without s16 a position of -1 would arrive as 65535.
      PlayerOnMouseMove(st, host, s16(LOWORD(lp)), s16(HIWORD(lp)));
      return 0;
    case WM_ACTIVATEAPP:
      if (!wp) PlayerOnSaverInterrupt(st, host);
      break;
    case WM_POWERBROADCAST:
      if (wp == PBT_APMSUSPEND) PlayerOnSaverInterrupt(st, host);
      break;
    case WM_SYSCOMMAND:
      if (saver) {
        // The system uses the low four bits for itself, so they are masked before comparing.
        const WPARAM cmd = wp & 0xFFF0;
        // Swallowed so that a running saver cannot be switched away from, closed or started a
        // second time by these commands.
        if (cmd == SC_NEXTWINDOW || cmd == SC_PREVWINDOW || cmd == SC_CLOSE || cmd == SC_SCREENSAVE) return 0;
      }
      break;
    case WM_WINDOWPOSCHANGING: {
      WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // Corrects a move before it happens: the video's corner, not the window's, is aligned, and
      // the difference is added to the window. A video corner aligned from 101 to 100 shifts the
      // window by -1.
      if (g_app.Buf && !(pos->flags & SWP_NOMOVE)) {
        s32 x = pos->x + Settings().PlayX, y = pos->y + Settings().PlayY;
        const s32 wantX = x, wantY = y;
        OutBufAlignPosition(g_app.Buf, &x, &y);
        pos->x += x - wantX;
        pos->y += y - wantY;
      }
      break;
    }
    case WM_WINDOWPOSCHANGED:
      if (g_app.Buf) OutBufSetScreenPos(g_app.Buf, Settings().PlayX, Settings().PlayY);
      break;
    case WM_LBUTTONUP:
      if (st->LogoShowing) OpenMakerPage();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void AttachPreview(HWND preview) {
  PlayerSettings& s = Settings();
  RECT r = {0, 0, 0, 0};
  GetClientRect(preview, &r);
  s.PlayX = s.PlayY = 0;
  // Pixels over 1 stretch the video to the preview, replacing /W and /H. If the rectangle cannot
  // be read it stays empty, and 0 means the video's own size.
  s.WidthNum = r.right - r.left;
  s.WidthDen = 1;
  s.HeightNum = r.bottom - r.top;
  s.HeightDen = 1;
  s.OwnerWindow = u32(reinterpret_cast<uintptr_t>(preview));
}

HWND CreatePlayerWindow() {
  const PlayerSettings& s = Settings();
  char title[128];
  if (!LoadStringA(g_app.Instance, IDS_PLAYER_TITLE, title, sizeof title)) CopyBounded(title, sizeof title, PLAYER_TITLE);
  const bool preview = PlayerSaverIsPreview(g_app.State.SaverMode);
  DWORD ex = 0;
  if (s.WindowStyle != kStyleNothing) ex |= WS_EX_DLGMODALFRAME;
  if (s.AlwaysOnTop) ex |= WS_EX_TOPMOST;
  // A preview is a child, so the owner handle passed below acts as its parent.
  DWORD style = (preview ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  if (s.WindowStyle == kStyleNormal) style |= WS_CAPTION;
  HWND owner = reinterpret_cast<HWND>(uintptr_t(s.OwnerWindow));
  // Created small and hidden; HostOpenFile sizes and shows it once the video's size is known.
  return CreateWindowExA(ex, kClassName, title, style, CW_USEDEFAULT, CW_USEDEFAULT, 32, 32, owner,
                         nullptr, g_app.Instance, nullptr);
}

// The end, after normal play and after every error alike: timer period, screensaver flag,
// movie, file and both buffers (which restores a changed display mode), then the summary.
int Finish(int exitCode) {
  if (g_app.TimerPeriodSet) timeEndPeriod(1);
  g_app.TimerPeriodSet = 0;
  if (g_app.SaverRunningSet) {
    UINT old;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, &old, 0);
    g_app.SaverRunningSet = 0;
  }
  // The text is made before the buffers close, because the style and mode come from them, and
  // shown after the display is back. It needs exit code 0 and at least one played frame.
  char* summary = nullptr;
  if (exitCode == 0 && Settings().ShowSummary && g_app.HaveSummary && g_app.Summary.FramesPlayed) {
    summary = static_cast<char*>(MemAlloc(kPlayerSummaryBytes));
    if (summary) {
      SummaryDisplay d = {"", 0, 0, 0};
      if (OutBuf* b = g_app.Buf ? g_app.Buf : g_app.Spare) {
        d.StyleName = OutBufStyleName(b);
        d.ScreenWidth = b->ScreenWidth;
        d.ScreenHeight = b->ScreenHeight;
        d.ScreenBits = b->ScreenBits;
      }
      PlayerFormatSummary(g_app.Summary, d, summary, kPlayerSummaryBytes);
    }
  }
  if (g_app.Current) MovieClose(g_app.Current);
  g_app.Current = nullptr;
  CloseEmbeddedFile();
  if (g_app.Buf) OutBufClose(g_app.Buf);
  if (g_app.Spare) OutBufClose(g_app.Spare);
  g_app.Buf = g_app.Spare = nullptr;
  if (g_app.Window && IsWindow(g_app.Window)) DestroyWindow(g_app.Window);
  if (summary) {
    UpdateWindow(g_app.Window);
    Sleep(10);
    MessageBoxA(nullptr, summary, "Vexa Playback Summary", MB_OK | MB_ICONINFORMATION);
    MemFree(summary);
  }
  return exitCode;
}

// Looks at the line after parsing: a slash still in it is taken for a switch the player does not
// know, and a line of blanks has nothing to play.
int HelpNeeded(const char* line) {
  if (strchr(line, '/')) return 1;
  for (const char* p = line; *p; ++p)
    if (!CmdIsBlank(*p)) return 0;
  return 1;
}

void ShowHelp() {
  char* text = static_cast<char*>(MemAlloc(kPlayerHelpBytes));
  if (!text) return;
  PlayerFormatHelp(text, kPlayerHelpBytes);
  MessageBoxA(nullptr, text, "Vexa Video Player Help", MB_OK | MB_ICONINFORMATION);
  MemFree(text);
}

int Run(HINSTANCE instance, const char* realLine) {
  g_app.Instance = instance;
  g_app.EmbeddedFile = INVALID_HANDLE_VALUE;
  FillHost(&g_app.Host);
  PlayerState* st = &g_app.State;

  char embedded[kEmbeddedCommandLineChars];
  if (LoadStringA(instance, IDS_EMBEDDED_COMMAND_LINE, embedded, sizeof embedded - 1) <= 0) embedded[0] = 0;
  embedded[sizeof embedded - 1] = 0;
  PlayerCutEmbedded(embedded);
  DWORD n = GetModuleFileNameA(nullptr, g_app.ModuleName, sizeof g_app.ModuleName);
  // A result of the full size means the path was cut; an unknown name then counts as no saver.
  if (n == 0 || n >= sizeof g_app.ModuleName) g_app.ModuleName[0] = 0;
  const int saver = PlayerIsScreenSaver(g_app.ModuleName);

  const size_t bytes = PlayerLineBytes(embedded, realLine);
  MemBlock lineBlock(u32(bytes * 3));
  char* block = lineBlock.As<char>();
  if (!block) return 1;
  st->LineBytes = bytes;
  st->Remaining = block;
  st->Saved = block + bytes;
  st->Name = block + 2 * bytes;
  st->Saved[0] = st->Name[0] = 0;
  PlayerJoinLine(st->Remaining, bytes, embedded, realLine, saver);
  RemoveMinusSwitches(st->Remaining);
  char quick[257];
  GetProfileStringA(PROFILE_SECTION, PROFILE_KEY_VEXA_QUICK_PLAY, "", quick, sizeof quick);
  PlayerParseSwitches(st->Remaining, bytes, quick, u32(GetSystemMetrics(SM_CXSCREEN)),
                      u32(GetSystemMetrics(SM_CYSCREEN)), saver, &st->Settings);
  PlayerSettings& s = st->Settings;
  if (s.ModeWidth) {
    g_displayModeRequest.Width = s.ModeWidth;
    g_displayModeRequest.Height = s.ModeHeight;
    g_displayModeRequest.Depth = s.ModeDepth;
  }

  if (saver) {
    // The saver request is read from realLine, because PlayerJoinLine left that out of the joined
    // line.
    st->SaverMode = PlayerSaverMode(realLine);
    if (st->SaverMode == kSaverEnd) return 0;
    if (st->SaverMode == kSaverSettings) {
      MessageBoxA(nullptr, "There are no settings for this screensaver.", PLAYER_TITLE, MB_OK);
      return 0;
    }
    if (PlayerSaverRuns(st)) {
      s.AlwaysOnTop = 1;
      s.DisabledControls = kDisableAll;
    } else {
      // A preview lives inside another window, so the display mode must not change; both the flag
      // and the request go.
      s.OutBufOpenFlags &= ~kOutBufChangeMode;
      g_displayModeRequest = DisplayModeRequest{0, 0, 0};
      st->PreviewStart = QORTimerRead() | 1;
      s.TrackGiven = 1;
      s.TrackId = -1;
      AttachPreview(reinterpret_cast<HWND>(uintptr_t(st->SaverMode)));
    }
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = PlayerWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PLAYER));
  wc.hCursor = s.HideCursor ? LoadCursorA(instance, MAKEINTRESOURCEA(IDC_HIDDEN_CURSOR))
                            : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) return 1;
  if (HelpNeeded(st->Remaining)) {
    ShowHelp();
    return 1;
  }
  g_app.Window = CreatePlayerWindow();
  if (!g_app.Window) {
    MessageBoxA(nullptr, "Error creating window.", "Windows", MB_OK | MB_ICONERROR);
    return 1;
  }
  st->HasFocus = GetFocus() == g_app.Window;
  SoundOutSelect(s.UseWaveOut ? WaveOutEntry : DSoundEntry, nullptr);

  if (!PlayerBegin(st, &g_app.Host)) return Finish(1);
  MSG msg;
  for (;;) {
    // Waiting messages go first, and one idle step runs when the queue is empty, so keys and
    // paints get in between steps.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    PlayerLoopIdle(st, &g_app.Host);
  }
  return Finish(st->ExitCode);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  return Run(instance, commandLine ? commandLine : "");
}
