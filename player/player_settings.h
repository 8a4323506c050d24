// The player's settings as its command line gives them, the screensaver protocol, the names of
// the videos to play and the displayed sizes. Windows-free: the program hands in what it asked
// the system (screen size, profile string, its own file name).
#ifndef PLAYER_PLAYER_SETTINGS_H
#define PLAYER_PLAYER_SETTINGS_H

#include <stddef.h>

#include "decoder/copy_flags.h"
#include "player/player_resources.h"
#include "presentation/outbuf_flags.h"
#include "qor_types.h"

// The size of the embedded command line (resource IDS_EMBEDDED_COMMAND_LINE) and what pads it
// in the shipped program.
const u32 kEmbeddedCommandLineChars = 512;
const char kEmbeddedPadding = '~';

// DisabledControls bits; a screensaver disables every control.
enum : u32 { kDisablePause = 1, kDisableSkip = 2, kDisableQuit = 4, kDisableAll = 15 };
static_assert(kDisablePause == 1 && kDisableSkip == 2 && kDisableQuit == 4, "the values /U takes");

// The copy flags /A adds with a = 1 to show the alpha plane as the picture; the decode-alpha
// open bit comes along in them, where the copy ignores it.
const u32 kDisplayAlphaAsPicture = kCopyAlphaAsPicture | kOpenAlpha;

// Window styles of /I.
enum : u32 { kStyleNormal = 0, kStyleNoCaption = 1, kStyleNothing = 2 };
static_assert(kStyleNoCaption == 1 && kStyleNothing == 2, "the values /I takes");

const s32 kPlayCentred = -3000;
const u32 kNotGiven = 0xFFFFFFFFu;

struct PlayerSettings {
  s32 LoopCount;   // 0 plays forever
  s32 ListRepeat;  // passes over a list of several names (0 repeats forever)
  u32 OwnerWindow;
  u32 RateGiven;  // /F with a value, or a bare /F (0/0)
  s32 RateNum;
  u32 RateDen;
  u32 TrackGiven;
  s32 TrackId;
  u32 ReadSpeed;       // kNotGiven: none
  u32 ReadBufferSize;  // kNotGiven: none
  u32 DisabledControls;
  u32 WindowStyle;
  u32 AlwaysOnTop;
  u32 UseWaveOut, ShowSummary, ShowStats, KeepPlayingUnfocused, BlackBackground, HideCursor;
  s32 PlayX, PlayY;
  s32 WidthNum;
  u32 WidthDen;
  s32 HeightNum;
  u32 HeightDen;
  u32 DisplayFlags;    // ORed into every CopyFlags
  u32 OpenFlags;       // MovieOpenFlags
  u32 OutBufOpenFlags;
  u32 ScreenWidth, ScreenHeight;  // the display mode's size once /D chose one
  u32 ModeWidth, ModeHeight, ModeDepth;  // the DisplayModeRequest of /D (0: none)
};

// Cuts the text of resource 16 at its first '~' (in place).
void PlayerCutEmbedded(char* text);

// The buffer size that holds the embedded text, a blank, the real command line, a blank and
// the quick-play string of /! (at most 256 characters), with the terminator.
size_t PlayerLineBytes(const char* embedded, const char* real);
// Joins the embedded text and, unless the program runs as a screensaver, the real command
// line with one blank between them (without it ":40960" and the first name would be one word).
void PlayerJoinLine(char* line, size_t size, const char* embedded, const char* real, int saver);

// Reads every switch the player knows out of line (of `size` bytes, room for /! included).
// quickPlay: the profile string /! appends (may be null). saver: running as a screensaver.
void PlayerParseSwitches(char* line, size_t size, const char* quickPlay, u32 screenWidth,
                         u32 screenHeight, int saver, PlayerSettings* s);

// Whether the program's file name (at most 255 characters used) ends in "scr", any case, a
// closing double quote after it ignored.
int PlayerIsScreenSaver(const char* fileName);

// The screensaver request of the real command line: run, run with password (/s), settings
// (/c), or the preview window's number of /p (0 when it has none: end at once).
enum : u32 { kSaverEnd = 0, kSaverRun = 1, kSaverRunWithPassword = 2, kSaverSettings = 3 };
u64 PlayerSaverMode(const char* realLine);
// A mode above kSaverSettings is the window a preview draws into.
inline bool PlayerSaverIsPreview(u64 mode) { return mode > kSaverSettings; }

// A displayed extent from the /W or /H fraction: num/den pixels; 0 the video's; -1 the
// screen's; another negative value that multiple of the video. At least 1. *classBits gets
// the scaling class (bit << 3 multiple, << 1 whole fraction, << 2 larger, bit itself smaller).
u32 PlayerScaleExtent(s32 num, u32 den, u32 bit, u32 video, u32 screen, u32* classBits);
const u32 kWidthClassBit = kScaleWidthShrink;
const u32 kHeightClassBit = kScaleHeightShrink;

// What a name on the command line opens.
enum PlayerNameKind : u32 {
  kNamePlain = 0,     // a file by name (".vxa" added when it has no extension)
  kNameOwnProgram,    // ":offset": the player's own program file
  kNameEmbedded,      // "file|offset"
  kNameBadOffset,     // an offset that is not plain unsigned digits
};
struct PlayerName {
  PlayerNameKind Kind;
  u64 Offset;
};
// Sorts out a name; file receives the file part (with ".vxa" for a plain name without
// extension).
PlayerName PlayerResolveName(const char* name, char* file, size_t size);

// Display modes of /D: the size for r (1-13) and the depth word for d (0-6); 0 when unknown.
u32 PlayerModeWidth(u32 r);
u32 PlayerModeHeight(u32 r);
u32 PlayerModeDepth(u32 d);

#endif
