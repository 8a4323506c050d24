/*
 * Builds the player's command line, reads its switches into PlayerSettings, and interprets saver
 * requests, video names and displayed sizes. The caller gets a buffer size from PlayerLineBytes,
 * fills the buffer with PlayerJoinLine and hands both to PlayerParseSwitches, which takes the
 * switches out and leaves the names. Those names go to PlayerResolveName later, and the width and
 * height fractions to PlayerScaleExtent once a video's size is known. The functions share constant
 * tables but no changing state.
 */
#include "player/player_settings.h"

#include <string.h>

#include "decoder/open_flags.h"
#include "foundations/cmdline.h"

namespace {

// PlayerLineBytes reserves this much and PlayerParseSwitches cuts the profile string to it; the
// two uses must stay equal or the end of the string may not fit.
const size_t kQuickPlayChars = 256;
const s32 kAbsent = s32(0x80000000u);  // a switch value no one types

// Code r picks row r - 1, so 8 gives 640x480. PlayerModeWidth and PlayerModeHeight have the row
// count 13 written out and must change with the table.
const u32 kModeSizes[][2] = {
    {320, 200}, {320, 240}, {320, 400},  {400, 300},  {480, 360},   {512, 384},   {640, 400},
    {640, 480}, {800, 600}, {960, 720}, {1024, 768}, {1152, 864}, {1280, 1024},
};
// d = 0..6: 16, 24, 32 and 8 bits, then the order codes 1-3 of the output buffer.
const u32 kModeDepths[] = {16, 24, 32, 8, 1, 2, 3};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

void AppendText(char* line, size_t size, const char* text) {
  size_t used = strlen(line);
  if (used + 1 >= size) return;
  CopyBounded(line + used, size - used, text);
}

// A number switch given as a number, or kAbsent.
s32 NumberSwitch(char* line, char letter) { return GetSwitchNum(line, letter, kAbsent); }

// The lower two decimal digits choose the size and the rest the depth: 108 gives r = 8 and d = 1,
// which is 640x480 at 24 bits.
void ReadDisplayMode(char* line, PlayerSettings* s) {
  const s32 v = NumberSwitch(line, 'D');
  if (v == kAbsent || v < 0) return;
  const u32 r = u32(v) % 100, d = u32(v) / 100;
  const u32 w = PlayerModeWidth(r), h = PlayerModeHeight(r), depth = PlayerModeDepth(d);
  // Codes outside the two tables ask for no mode change.
  if (!w || !depth) return;
  s->ModeWidth = w;
  s->ModeHeight = h;
  s->ModeDepth = depth;
  s->ScreenWidth = w;
  s->ScreenHeight = h;
  s->OutBufOpenFlags |= kOutBufChangeMode;
}

// Takes the number apart by decimal digits: 1102 is scaling mode 2, plus gray from the hundreds
// and alpha from the thousands. A hundreds or thousands digit other than 1 adds nothing.
void ReadScaleAndColour(char* line, PlayerSettings* s) {
  s32 v = GetSwitchNum(line, 'A', 0);
  if (v < 0) v = 0;
  u32 mode = u32(v) % 100;
  if (mode > kScaleModeOff) mode = kScaleModeOff;
  s->OpenFlags |= ScaleModeBits(mode);
  if ((u32(v) / 100) % 10 == 1) s->OpenFlags |= kOpenGray;
  if ((u32(v) / 1000) % 10 == 1) {
    s->OpenFlags |= kOpenAlpha;
    s->DisplayFlags |= kDisplayAlphaAsPicture;
  }
}

}  // namespace

void PlayerCutEmbedded(char* text) {
  char* tilde = strchr(text, kEmbeddedPadding);
  if (tilde) *tilde = 0;
}

size_t PlayerLineBytes(const char* embedded, const char* real) {
  return strlen(embedded) + 1 + (real ? strlen(real) : 0) + 1 + kQuickPlayChars + 1;
}

// A saver's real line holds the request PlayerSaverMode reads; joined in, its /s could pass for
// the summary switch.
void PlayerJoinLine(char* line, size_t size, const char* embedded, const char* real, int saver) {
  CopyBounded(line, size, embedded);
  if (saver || !real || !*real) return;
  AppendText(line, size, " ");
  AppendText(line, size, real);
}

void PlayerParseSwitches(char* line, size_t size, const char* quickPlay, u32 screenWidth,
                         u32 screenHeight, int saver, PlayerSettings* s) {
  memset(s, 0, sizeof(*s));
  // Expanded before anything else is read, so switches inside the profile string take effect like
  // typed ones.
  if (GetSwitch(line, '!') && quickPlay && *quickPlay) {
    char quick[kQuickPlayChars + 1];
    CopyBounded(quick, sizeof quick, quickPlay);
    AppendText(line, size, " ");
    AppendText(line, size, quick);
  }

  s->LoopCount = NumberSwitch(line, 'L');
  // The number form is tried first: /L3 plays three times, a bare /L gives 0 and no switch at all
  // gives 1.
  if (s->LoopCount == kAbsent) s->LoopCount = GetSwitch(line, 'L') ? 0 : 1;
  s->ListRepeat = 1;
  s->OwnerWindow = u32(GetSwitchNum(line, '#', 0));

  s32 num = kAbsent;
  u32 den = 1;
  GetSwitchFractional(line, 'F', &num, &den, kAbsent, 1);
  if (num != kAbsent) {
    s->RateGiven = 1;
    s->RateNum = num;
    s->RateDen = den;
  } else if (GetSwitch(line, 'F')) {
    // RateGiven is what tells this 0/0 from a missing switch, which leaves the same two zeros.
    s->RateGiven = 1;  // as fast as possible
    s->RateNum = 0;
    s->RateDen = 0;
  }

  const s32 track = NumberSwitch(line, 'T');
  if (track != kAbsent) {
    s->TrackGiven = 1;
    s->TrackId = track;
  }
  const s32 speed = NumberSwitch(line, 'M');
  s->ReadSpeed = speed == kAbsent ? kNotGiven : u32(speed);
  const s32 buffer = NumberSwitch(line, 'E');
  s->ReadBufferSize = buffer == kAbsent ? kNotGiven : u32(buffer);
  s->DisabledControls = u32(GetSwitchNum(line, 'U', 0));

  s32 style = GetSwitchNum(line, 'I', 0);
  if (style < 0) style = 0;
  s->WindowStyle = u32(style) % 100;
  s->AlwaysOnTop = u32(style) / 100 != 0;

  s->UseWaveOut = GetSwitch(line, 'Z');
  s->ShowSummary = GetSwitch(line, 'S');
  s->ShowStats = GetSwitch(line, 'Q');
  s->KeepPlayingUnfocused = GetSwitch(line, 'J');
  s->BlackBackground = GetSwitch(line, 'R');
  s->HideCursor = GetSwitch(line, 'C');
  if (GetSwitch(line, 'N')) s->OpenFlags |= kOpenNeverSkip;
  if (GetSwitch(line, 'G')) s->OpenFlags |= kOpenNoFill;
  if (GetSwitch(line, 'P')) s->OpenFlags |= kOpenPreload;
  if (GetSwitch(line, 'K')) s->OpenFlags |= kOpenNoIoThread;
  ReadScaleAndColour(line, s);

  s->PlayX = GetSwitchNum(line, 'X', kPlayCentred);
  s->PlayY = GetSwitchNum(line, 'Y', kPlayCentred);
  GetSwitchFractional(line, 'W', &s->WidthNum, &s->WidthDen, 0, 1);
  GetSwitchFractional(line, 'H', &s->HeightNum, &s->HeightDen, 0, 1);
  s->ScreenWidth = screenWidth;
  s->ScreenHeight = screenHeight;
  // Must follow the two lines above: a chosen mode replaces the screen size, so /W-1 later fills
  // that mode.
  ReadDisplayMode(line, s);
  // The mask keeps a number from setting flags outside the blitting style, such as the mode
  // change.
  const u32 blit = u32(GetSwitchNum(line, 'B', 0)) & kBlitStyleMask;

  if (s->BlackBackground) s->WindowStyle = kStyleNothing;
  if (saver) {
    s->LoopCount = 0;
    s->BlackBackground = 1;
    s->WindowStyle = kStyleNothing;
    s->HideCursor = 1;
    s->OutBufOpenFlags |= kBlitDib;  // a /B value is dropped
  } else {
    s->OutBufOpenFlags |= blit;
  }
}

int PlayerIsScreenSaver(const char* fileName) {
  char name[256];
  CopyBounded(name, sizeof name, fileName);
  size_t n = strlen(name);
  if (n > 0 && name[n - 1] == '"') name[--n] = 0;
  if (n <= 4) return 0;
  return FoldUpper(name[n - 3]) == 'S' && FoldUpper(name[n - 2]) == 'C' &&
         FoldUpper(name[n - 1]) == 'R';
}

u64 PlayerSaverMode(const char* realLine) {
  const char* p = realLine;
  while (*p && *p != '/' && *p != '-') ++p;
  if (!*p) return kSaverRun;
  const char letter = FoldUpper(p[1]);
  if (letter == 'C') return kSaverSettings;
  if (letter == 'S') return kSaverRunWithPassword;
  if (letter != 'P') return kSaverRun;
  p += 2;
  while (*p && !IsDigit(*p)) ++p;
  u64 v = 0;
  for (; IsDigit(*p); ++p) {
    v = v * 10 + u64(*p - '0');
    // Checked at each digit, so v stays below 2^32 before it is multiplied and cannot wrap.
    if (v > 0xFFFFFFFFull) return kSaverEnd;  // no window has such a number
  }
  return v;
}

// For a 320-pixel video, -2/1 gives 640 (bit << 3), -1/2 gives 160 (<< 1), 400 gives << 2 and 200
// gives bit itself. An unchanged size gets no class.
u32 PlayerScaleExtent(s32 num, u32 den, u32 bit, u32 video, u32 screen, u32* classBits) {
  *classBits = 0;
  if (den == 0) den = 1;
  u64 extent;
  if (num == 0)
    return video ? video : 1;
  else if (num > 0)
    extent = u64(u32(num)) / den;
  else if (num == -1 && den == 1)
    extent = screen;
  else
    extent = u64(video) * u64(-s64(num)) / den;
  if (extent == 0) extent = 1;
  // Callers convert the result to s32, so it is held to that range.
  if (extent > 0x7FFFFFFF) extent = 0x7FFFFFFF;
  const u32 e = u32(extent);
  if (video == 0 || e == video) return e;
  if (e % video == 0)
    *classBits = bit << 3;
  else if (e < video && video % e == 0)
    *classBits = bit << 1;
  else if (e > video)
    *classBits = bit << 2;
  else
    *classBits = bit;
  return e;
}

PlayerName PlayerResolveName(const char* name, char* file, size_t size) {
  PlayerName r = {kNamePlain, 0};
  const char* digits = nullptr;
  if (name[0] == ':') {
    r.Kind = kNameOwnProgram;
    digits = name + 1;
    CopyBounded(file, size, "");
  } else if (const char* bar = strchr(name, '|')) {
    r.Kind = kNameEmbedded;
    digits = bar + 1;
    const size_t n = size_t(bar - name);
    CopyBounded(file, n + 1 < size ? n + 1 : size, name);
  } else {
    CopyBounded(file, size, name);
    if (!HasExtension(file)) {
      const size_t used = strlen(file);
      if (used + 1 < size) CopyBounded(file + used, size - used, ".vxa");
    }
    return r;
  }
  if (!IsDigit(*digits)) r.Kind = kNameBadOffset;
  for (; *digits && r.Kind != kNameBadOffset; ++digits) {
    // The bound leaves room for one more digit: an offset at it, times ten plus nine, still fits
    // 64 bits.
    if (!IsDigit(*digits) || r.Offset > (~0ull - 9) / 10) {
      r.Kind = kNameBadOffset;
      break;
    }
    r.Offset = r.Offset * 10 + u64(*digits - '0');
  }
  return r;
}

u32 PlayerModeWidth(u32 r) { return (r >= 1 && r <= 13) ? kModeSizes[r - 1][0] : 0; }
u32 PlayerModeHeight(u32 r) { return (r >= 1 && r <= 13) ? kModeSizes[r - 1][1] : 0; }
u32 PlayerModeDepth(u32 d) { return d < 7 ? kModeDepths[d] : 0; }
