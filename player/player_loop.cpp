/*
 * Drives playback from idle passes: each pass waits, moves to the next file or shows a frame, then
 * sleeps off any surplus wait. Key, mouse and focus handlers mostly record requests in the shared
 * state, and the next idle pass acts on them. Playback ends in two stages: the end of the list
 * starts the logo, and the logo's end destroys the window. PlayerBegin must run before the first
 * pass, since it saves the list that later repeats copy back.
 */
#include "player/player_loop.h"

#include <string.h>

#include "foundations/cmdline.h"

namespace {

const s32 kBalanceFloor = -100;
const u32 kLongestSleepMs = 10;

// The next name of the remaining list into a buffer of the list's size; 0 when none is left.
int TakeName(PlayerState* st, char* name) {
  Trim(st->Remaining);
  if (!*st->Remaining) return 0;
  GetAndRemoveFirstQuotedN(name, st->LineBytes, st->Remaining);
  return 1;
}

int OpenNamed(PlayerState* st, const PlayerHost* host, char* name) {
  if (host->OpenFile(host->Context, name)) return 1;
  st->ExitCode = 1;
  st->Destroying = 1;
  return 0;
}

// Done with the current file: the next one opens where this window was.
int NextFile(PlayerState* st, const PlayerHost* host, char* name) {
  host->CloseFile(host->Context);
  st->Settings.LoopCount = 1;
  return OpenNamed(st, host, name);
}

void StartLogo(PlayerState* st, const PlayerHost* host) {
  st->LogoShowing = 1;
  // Counting down from -1 moves away from 0, so the last-frame test never requests a skip here.
  st->Settings.LoopCount = -1;  // the one frame repeats
  st->UserPaused = 0;
  st->Settings.ShowStats = 0;
  st->LogoDeadline = host->Now(host->Context) + kLogoMs;
  // A deadline of 0 counts as already due, so a logo that failed to open ends in the same idle
  // pass.
  if (!host->StartLogo(host->Context)) st->LogoDeadline = 0;
}

// The file has ended or was skipped: the next name, the list again, or the logo.
void EndOfFile(PlayerState* st, const PlayerHost* host) {
  st->SkipRequested = 0;
  st->QuitState = kQuitNone;
  host->SetPaused(host->Context, 1);
  if (TakeName(st, st->Name)) {
    // Counted once per finished pass: 3 becomes 2, then 1, then 0, giving three passes before the
    // logo.
    NextFile(st, host, st->Name);
  } else if (--st->Settings.ListRepeat != 0) {  // 0 repeats forever
    CopyBounded(st->Remaining, st->LineBytes, st->Saved);
    if (TakeName(st, st->Name)) NextFile(st, host, st->Name);
  } else {
    StartLogo(st, host);
  }
}

void PauseAndQuit(PlayerState* st, const PlayerHost* host) {
  host->SetPaused(host->Context, 1);
  if (st->SaverMode == kSaverRunWithPassword && !host->CheckPassword(host->Context)) {
    // A refused password returns to the user's own pause state rather than simply resuming.
    host->SetPaused(host->Context, st->UserPaused);
    return;
  }
  PlayerQuit(st, host);
}

}  // namespace

int PlayerBegin(PlayerState* st, const PlayerHost* host) {
  CopyBounded(st->Saved, st->LineBytes, st->Remaining);
  if (!TakeName(st, st->Name)) return 0;
  Trim(st->Remaining);
  // With two names and a LoopCount of 3, the list runs three times and each file once per pass. A
  // single name keeps its LoopCount and loops by itself.
  if (*st->Remaining) {
    st->Settings.ListRepeat = st->Settings.LoopCount;
    st->Settings.LoopCount = 1;
  }
  return OpenNamed(st, host, st->Name);
}

void PlayerShowFrame(PlayerState* st, const PlayerHost* host) {
  void* c = host->Context;
  if (!host->HasMovie(c)) return;
  host->DrawFrame(c);
  // The count drops only on the last frame. When it reaches 0 the movie stays there, and the next
  // unblocked pass changes files.
  if (host->AtLastFrame(c) && --st->Settings.LoopCount == 0)
    st->SkipRequested = 1;
  else
    host->AdvanceFrame(c);
  if (st->Settings.ShowStats) host->DrawStats(c);
  if (st->UserPaused) host->SetPaused(c, 1);
}

void PlayerLoopIdle(PlayerState* st, const PlayerHost* host) {
  void* c = host->Context;
  const u32 now = host->Now(c);
  // Signed: the start time has its lowest bit set and may lie one millisecond ahead.
  if (st->PreviewStart && s32(now - st->PreviewStart) < s32(kPreviewQuietMs)) {
    st->Balance += 1;
  } else if ((host->ShouldWait(c) && st->QuitState != kQuitPlay) || st->Destroying) {
    st->Balance += 1;
  } else {
    if (st->SkipRequested || st->QuitState == kQuitPlay) EndOfFile(st, host);
    // Tested again because EndOfFile sets Destroying when the next file fails to open.
    if (!st->Destroying) PlayerShowFrame(st, host);
  }
  if (st->UserPaused || (!st->HasFocus && !st->Settings.KeepPlayingUnfocused)) st->Balance += 5;
  if (st->Balance > 0) {
    const u32 before = host->Now(c);
    host->Sleep(c, u32(st->Balance) < kLongestSleepMs ? u32(st->Balance) : kLongestSleepMs);
    // Charges the time really slept. If a 1 ms request takes 15 ms, the balance falls to -14, and
    // that many waiting passes go by without sleep.
    st->Balance -= s32(host->Now(c) - before);
    if (st->Balance < kBalanceFloor) st->Balance = kBalanceFloor;
  }
  if (st->LogoShowing && !st->Destroying) {
    // The signed difference stays right when the millisecond clock wraps.
    const bool due = st->LogoDeadline == 0 || s32(host->Now(c) - st->LogoDeadline) >= 0;
    if (due || !host->HasMovie(c) || st->QuitState == kQuitLogo) {
      st->Destroying = 1;
      host->DestroyWindow(c);
    }
  }
}

void PlayerOnChar(PlayerState* st, const PlayerHost* host, u32 ch) {
  const u32 off = st->Settings.DisabledControls;
  switch (ch) {
    case 13:  // one more frame; a paused movie pauses again after it
      // UserPaused is left alone, which is how PlayerShowFrame knows to pause again.
      if (!(off & kDisablePause)) host->SetPaused(host->Context, 0);
      break;
    case ' ':
      if (!(off & kDisablePause)) {
        st->UserPaused = ~st->UserPaused;
        host->SetPaused(host->Context, st->UserPaused);
      }
      break;
    case '.':
      // Ignored during the logo, because another EndOfFile would take ListRepeat below 0 and
      // restart the list.
      if (!(off & kDisableSkip) && !st->LogoShowing) st->SkipRequested = 1;
      break;
    case 27:
      if (!(off & kDisableQuit)) PlayerQuit(st, host);
      break;
    default:
      break;
  }
}

void PlayerOnKeyOrButton(PlayerState* st, const PlayerHost* host) {
  if (PlayerSaverRuns(st)) {
    PauseAndQuit(st, host);
    return;
  }
  host->SetPaused(host->Context, 1);
  host->SetPaused(host->Context, st->UserPaused);
}

void PlayerOnMouseMove(PlayerState* st, const PlayerHost* host, s32 x, s32 y) {
  if (!PlayerSaverRuns(st)) return;
  if (st->MouseKnown && x == st->MouseX && y == st->MouseY) return;
  st->MouseKnown = 1;
  st->MouseX = x;
  st->MouseY = y;
  if (++st->MouseMoves < kSaverMouseMoves) return;
  // After a refused password, six more moves are needed to ask again.
  st->MouseMoves = 0;
  PauseAndQuit(st, host);
}

void PlayerOnSaverInterrupt(PlayerState* st, const PlayerHost* host) {
  if (PlayerSaverRuns(st)) PauseAndQuit(st, host);
}

void PlayerOnFocus(PlayerState* st, const PlayerHost* host, int focused) {
  st->HasFocus = focused ? 1 : 0;
  if (st->Settings.KeepPlayingUnfocused) return;
  host->SetPaused(host->Context, focused ? st->UserPaused : 1);
}

void PlayerQuit(PlayerState* st, const PlayerHost* host) {
  // With no names left and one pass remaining, EndOfFile can only go to the logo.
  st->Settings.ListRepeat = 1;
  if (st->Remaining) st->Remaining[0] = 0;
  if (st->LogoShowing) {
    st->QuitState = kQuitLogo;
  } else {
    st->QuitState = kQuitPlay;
    host->TakeSummary(host->Context);
  }
  host->SetPaused(host->Context, 0);
}
