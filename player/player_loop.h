// The player's main loop and its reactions to keys, mouse and focus, over a state record and a
// host record of the operations that touch the movie, the output buffer, the window and the
// clock. The program fills the host with the real calls; tests hand in a fake with a fake clock.
// Windows-free.
#ifndef PLAYER_PLAYER_LOOP_H
#define PLAYER_PLAYER_LOOP_H

#include <stddef.h>

#include "player/player_settings.h"
#include "qor_types.h"

// The logo shows this long after the last file.
const u32 kLogoMs = 2250;
// A preview draws nothing for this long after it starts.
const u32 kPreviewQuietMs = 500;
// The sixth mouse move to a new place ends a screensaver.
const u32 kSaverMouseMoves = 6;

struct PlayerHost {
  void* Context;
  u32 (*Now)(void* ctx);
  void (*Sleep)(void* ctx, u32 ms);
  // Opens the next file (version-check reminder, open, buffer, window); 0 when the player is
  // to end (the host has shown any error and destroyed the window).
  int (*OpenFile)(void* ctx, const char* name);
  // The file is done: close the movie, keep the buffer as the spare, remember the window place.
  void (*CloseFile)(void* ctx);
  // Takes the last movie's summary, opens the built-in logo and closes the last movie; 0 when
  // the logo did not open.
  int (*StartLogo)(void* ctx);
  int (*HasMovie)(void* ctx);
  int (*ShouldWait)(void* ctx);
  // Decodes the current frame and shows it (copy into the buffer, blit of the changed areas).
  void (*DrawFrame)(void* ctx);
  int (*AtLastFrame)(void* ctx);
  void (*AdvanceFrame)(void* ctx);
  void (*DrawStats)(void* ctx);
  void (*SetPaused)(void* ctx, u32 paused);
  void (*TakeSummary)(void* ctx);
  void (*DestroyWindow)(void* ctx);
  // The screensaver password check (mode 2); 1 when the saver may end.
  int (*CheckPassword)(void* ctx);
};

enum : u32 { kQuitNone = 0, kQuitPlay = 1, kQuitLogo = 2 };

struct PlayerState {
  PlayerSettings Settings;
  char* Remaining;  // the names still to play
  char* Saved;      // the names as they were before the first was taken
  char* Name;       // the name being opened
  size_t LineBytes; // the size of each of the three buffers
  u32 UserPaused;  // 0 or all ones
  u32 HasFocus;
  u32 SkipRequested;
  u32 QuitState;
  u32 LogoShowing;
  u32 LogoDeadline;
  u32 Destroying;
  u32 PreviewStart;  // 0 when none (a start time has its lowest bit set)
  u64 SaverMode;     // 0 none, or a mode of PlayerSaverMode
  s32 Balance;       // the wait balance of the loop in milliseconds
  u32 MouseMoves;
  u32 MouseKnown;
  s32 MouseX, MouseY;
  int ExitCode;
};

// Takes the first name of Remaining (kept in Saved first) and opens it; a list of several names
// repeats LoopCount times (0: forever), each file once per pass. 0 when the player is to end.
int PlayerBegin(PlayerState* st, const PlayerHost* host);

// One pass of the loop when no message waits.
void PlayerLoopIdle(PlayerState* st, const PlayerHost* host);

// Decodes and shows the current frame and steps on (nothing without a movie).
void PlayerShowFrame(PlayerState* st, const PlayerHost* host);

// Reactions to the window's messages.
void PlayerOnChar(PlayerState* st, const PlayerHost* host, u32 ch);
void PlayerOnKeyOrButton(PlayerState* st, const PlayerHost* host);
void PlayerOnMouseMove(PlayerState* st, const PlayerHost* host, s32 x, s32 y);
// Losing activation and the system suspending end a screensaver.
void PlayerOnSaverInterrupt(PlayerState* st, const PlayerHost* host);
void PlayerOnFocus(PlayerState* st, const PlayerHost* host, int focused);
void PlayerQuit(PlayerState* st, const PlayerHost* host);

inline int PlayerSaverRuns(const PlayerState* st) {
  return st->SaverMode == kSaverRun || st->SaverMode == kSaverRunWithPassword;
}

#endif
