// The texts the player shows: the help box, the statistics line and the playback summary.
// Windows-free; every number goes through 64-bit arithmetic with divisors of at least 1.
#ifndef PLAYER_PLAYER_TEXT_H
#define PLAYER_PLAYER_TEXT_H

#include <stddef.h>

#include "decoder/playback.h"
#include "qor_types.h"

// Bytes that hold every text below, whatever the numbers and names.
const size_t kPlayerHelpBytes = 4096;
const size_t kPlayerStatsBytes = 256;
const size_t kPlayerSummaryBytes = 4096;

// The sample line whose extent sizes the statistics line.
extern const char kPlayerStatsSample[];

void PlayerFormatHelp(char* out, size_t size);
void PlayerFormatStats(const RecentFrameStats& st, char* out, size_t size);

// The buffer's blitting style name and its display mode, as the summary shows them.
struct SummaryDisplay {
  const char* StyleName;
  u32 ScreenWidth, ScreenHeight, ScreenBits;
};
void PlayerFormatSummary(const PlaybackSummary& sum, const SummaryDisplay& display, char* out,
                         size_t size);

#endif
