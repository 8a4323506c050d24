/*
 * Formats the help box, the statistics line and the playback summary into buffers the caller owns.
 * Ratios are computed in whole numbers: a value is multiplied by its scale first and then divided,
 * guarded against a zero divisor, and one decimal is split off where it is shown. The statistics
 * line is built directly from one RecentFrameStats, while the summary first prepares its rates,
 * percentages and times in local buffers and then joins them in one snprintf. Text that exceeds
 * the given size is cut.
 */
#include "player/player_text.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "foundations/cmdline.h"
#include "player/player_settings.h"

// SizeWindow measures this text for the least window width and the line's height, so it should
// stay as wide as what PlayerFormatStats normally writes.
const char kPlayerStatsSample[] =
    "Fre: 2000, FPS: 100.0, Buf: 100%, Vid: 55%, Aud: 55%, Blit: 55%, Read: 55%, Back: 55%, "
    "Rate: 1000000";

namespace {

// The letters and numbers listed here must match what PlayerParseSwitches reads. The text is
// passed as an argument, not as a format, so a percent sign would print as it is.
const char kHelpBody[] =
    "  SYNTAX: VexaPlay <Vexa1 Vexa2 ...> [/Switches]:\n"
    "\n"
    "  /L  Loop the animation (just/L for infinite).\n"
    "  /F  Use this frame rate (just /F for fast).\n"
    "  /T  Play the specified sound track.\n"
    "  /M  Simulate this read speed (in bytes/second).\n"
    "  /E  Specified the amount of memory for read buffering.\n"
    "  /U  Disable controls: 1=pause, 2=skip, 4=quit.\n"
    "  /I  Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for always-on-top.\n"
    "  /Z  Use waveOut instead of DirectSound for audio output.\n"
    "  /S  Show the playback summary when finished.\n"
    "  /Q  Show run-time playback statistics.\n"
    "  /J  Don't pause the video when the focus is lost.\n"
    "  /R  Fill the screen with a black background.\n"
    "  /C  Hide the cursor when in the Vexa window.\n"
    "  /N  Never skip frames when falling behind.\n"
    "  /G  Don't load the read buffer when opening the Vexa (faster opening).\n"
    "  /P  Preload the entire Vexa video into memory.\n"
    "  /K  Do not use multi-threaded device reading.\n"
    "  /A  Scaling: 0=the file's, 1=double height, 2=double height interlaced, 3=double width,\n"
    "      4=double both, 5=double width and height interlaced, 6=interlaced, 7=none.\n"
    "      Add 100 for grayscale, 1000 to show alpha.\n"
    "  /X  Specifies the X coordinate of the playback.\n"
    "  /Y  Specifies the Y coordinate of the playback.\n"
    "  /W  Stretch to this width in pixels (can be slow). Use negative numbers for\n"
    "      scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1').\n"
    "  /H  Stretch to this height in pixels (can be slow).\n"
    "  /D  Display mode: 1=320x200, 2=320x240, 3=320x400, 4=400x300, 5=480x360, 6=512x384,\n"
    "      7=640x400, 8=640x480, 9=800x600, 10=960x720, 11=1024x768, 12=1152x864,\n"
    "      13=1280x1024.  Add 0 for 16-bit, 100 for 24-bit, 200 for 32-bit, 300 for 8-bit,\n"
    "      400 to try 16, 32, 24-bit, 500 to try 32, 24, 16-bit, 600 to try 32, 24-bit.\n"
    "  /B  Blitting style: 0=automatic, 1=DirectDraw primary surface, 2=DIB Section,\n"
    "      3=YV12 overlay, 4=YUY2 overlay, 5=UYVY overlay, 6=YV12 off-screen surface,\n"
    "      7=YUY2 off-screen surface, 8=UYVY off-screen surface,\n"
    "      9=RGB off-screen video surface, 10=RGB off-screen system surface.\n";

u64 AtLeastOne(u64 v) { return v ? v : 1; }

// "%i.%01i" of q / 10 and q mod 10.
void Tenths(char* out, size_t size, u64 q) {
  snprintf(out, size, "%" PRIu64 ".%01u", q / 10, unsigned(q % 10));
}

// Gives tenths of a percent: 250 of 2000 ms is 125, printed as 12.5. The product is 64-bit because
// ms * 1000 would overflow 32 bits after about 71 minutes.
void Percent(char* out, size_t size, u32 ms, u32 totalMs) {
  Tenths(out, size, u64(ms) * 1000 / AtLeastOne(totalMs));
}

}  // namespace

void PlayerFormatHelp(char* out, size_t size) {
  snprintf(out, size, "%s %s\n%s", PLAYER_TITLE, PLAYER_VERSION, kHelpBody);
}

void PlayerFormatStats(const RecentFrameStats& st, char* out, size_t size) {
  const u64 span = AtLeastOne(st.SpanMs);
  // Tenths of a frame per second from milliseconds: 30 frames in 1000 ms give 300, shown as 30.0.
  const u64 f = u64(st.Frames) * 10000 / span;
  // One is added to both sides so that a zero target neither divides by zero nor shows less than
  // 100%. The share is taken in tenths of a percent and rounded: 49 of 99 gives 500, and then 50%.
  const u64 buf = ((u64(st.ReadBufferFilled) + 1) * 1000 / (u64(st.ReadBufferTarget) + 1) + 5) / 10;
  snprintf(out, size,
           "Fr: %u, FPS: %" PRIu64 ".%u, Buf: %" PRIu64 "%%, Vid: %" PRIu64 "%%, Aud: %" PRIu64
           "%%, Blit: %" PRIu64 "%%, Read: %" PRIu64 "%%, Back: %" PRIu64 "%%, Rate: %u",
           unsigned(st.FrameNumber), f / 10, unsigned(f % 10), buf, u64(st.VideoMs) * 100 / span,
           u64(st.AudioMs) * 100 / span, u64(st.BlitMs) * 100 / span,
           (u64(st.ReadMs) + st.IdleReadMs) * 100 / span, u64(st.BackgroundReadMs) * 100 / span,
           unsigned(st.DataRate));
}

void PlayerFormatSummary(const PlaybackSummary& s, const SummaryDisplay& d, char* out, size_t size) {
  char fileRate[32], played[48], obtained[32], pct[6][32], total[40], open[40], slow[32];
  char second[128] = "";
  // 30000/1001 gives 299 tenths, printed as 29.9: the remainder is dropped, not rounded.
  Tenths(fileRate, sizeof fileRate, u64(s.FileRateNum) * 10 / AtLeastOne(s.FileRateDen));
  // A bare /F asks for 0/0; testing both parts also keeps zero out of the division below.
  if (s.PlayRateNum == 0 || s.PlayRateDen == 0) {
    snprintf(played, sizeof played, "As fast as possible");
  } else {
    Tenths(played, sizeof played, u64(s.PlayRateNum) * 10 / s.PlayRateDen);
    // The number takes at most 12 characters and the suffix 11, so both fit the 48 bytes with the
    // terminator.
    strcat(played, " frames/sec");
  }
  Tenths(obtained, sizeof obtained, u64(s.FramesPlayed) * 10000 / AtLeastOne(s.TotalTimeMs));
  const u32 times[6] = {s.VideoMs, s.AudioMs, s.BlitMs, s.ReadMs, s.IdleReadMs, s.BackgroundReadMs};
  for (int i = 0; i < 6; ++i) Percent(pct[i], sizeof pct[i], times[i], s.TotalTimeMs);
  GetElapsedTimeN(total, sizeof total, s.TotalTimeMs);
  GetElapsedTimeN(open, sizeof open, s.OpenTimeMs);
  Tenths(slow, sizeof slow, 10000 / AtLeastOne(s.SlowestMs));
  // With fewer than two frames there is no second slowest one; the empty string then drops the
  // line.
  if (s.FramesPlayed >= 2) {
    char rate[32];
    Tenths(rate, sizeof rate, 10000 / AtLeastOne(s.SecondSlowestMs));
    snprintf(second, sizeof second, "Second slowest frame: %u (%s frames/sec)\n",
             unsigned(s.SecondSlowestFrame), rate);
  }
  // Arguments match the format by position, so both must change together. A null style name is
  // replaced by an empty string, as %s must not be given null.
  snprintf(out, size,
           "Video: %u x %u at %s frames/sec\nTotal frames: %u\n\nTotal frames played: %u\n"
           "Frame rate played: %s\nFrame rate obtained: %s frames/sec\nSkipped frames: %u\n"
           "Skipped blits: %u\nSound skips: %u\n\nPercentage spent decompressing video: %s\n"
           "Percentage spent decompressing audio: %s\nPercentage spent blitting: %s\n"
           "Percentage spent reading: %s\nPercentage spent reading while idle: %s\n"
           "Percentage spent reading in background: %s\nSpeed of playback device: %u bytes/sec\n"
           "\nTotal playback time: %s\nTotal open time: %s\nSlowest frame: %u (%s frames/sec)\n%s"
           "\nAverage data rate: %u\nAverage frame size: %u\nPeak data rate: %u bytes/sec (frame: "
           "%u)\n\nTotal memory used: %u\nTotal input memory: %u\nHighest input memory used: %u\n"
           "\nBlitting style: %s\nVideo mode: %u x %u at %u bits\n",
           unsigned(s.Width), unsigned(s.Height), fileRate, unsigned(s.TotalFrames),
           unsigned(s.FramesPlayed), played, obtained, unsigned(s.SkippedFrames),
           unsigned(s.SkippedBlits), unsigned(s.SoundSkips), pct[0], pct[1], pct[2], pct[3], pct[4],
           pct[5], unsigned(s.DeviceBytesPerSec), total, open, unsigned(s.SlowestFrame), slow, second,
           unsigned(s.AvgDataRate), unsigned(s.AvgFrameSize), unsigned(s.PeakDataRate),
           unsigned(s.PeakDataRateFrame), unsigned(s.TotalMemory), unsigned(s.InputMemory),
           unsigned(s.PeakInputMemory), d.StyleName ? d.StyleName : "", unsigned(d.ScreenWidth),
           unsigned(d.ScreenHeight), unsigned(d.ScreenBits));
}
