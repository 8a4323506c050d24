// GFileOpen: resolves the name (list file, sequence, plain name), walks the probe chain until a
// reader takes the input, and finishes the handle: frame range, scaled and cropped size, bits
// and rates. GFileClose releases it.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "foundations/cmdline.h"
#include "media/common/media_file.h"
#include "media/common/muldiv.h"
#include "media/filters/resampler.h"
#include "media/graphics_input/gfile.h"

namespace {

// Turns a name and its arguments into an open handle. GFileOpenArgsOpen allocates a zeroed
// GFileState, copies the arguments in and either binds one reader through RunProbeChain or, for
// lists and sequences, lets OpenList open each entry in turn to total frames, bytes and largest
// size. Both paths fill the same source fields of Head, so Finish can derive range, size and rates
// in that order, the rates needing the frame count. Entries come back through GFileOpenArgsOpen
// one list level deeper. Failure at any stage goes through GFileRelease, which relies on the
// initial zeroing to tell what was acquired.
const char kErrorOpening[] = "Error opening: %s";
const char kNoFiles[] = "No files in the list file.";
const char kOpeningEntry[] = "Opening %s...";
const char kDefaultPrefix[] = "Processing";
const char kLargeAviWarning[] =
    "This AVI file is larger than 2 GB.\n\nYou need to install DirectShow to read these "
    "files.\nOtherwise, Windows will crash when the\nQOR Video Tools asks it to decompress the "
    "first frame past the 2 GB limit.\n\nYou should re-create this file in a format that "
    "supports greater than 2 GB files\n(like QuickTime) or use a series of still images.\n\nThe "
    "QOR Video Tools will try to use the file anyway unless you cancel the operation...";
const u64 kTwoGigabytes = u64(1) << 31;
const char kUnreadVideoWarning[] =
    "The video of %s could not be read (Windows has no decompressor for it, or it is "
    "damaged).\n\nThe QOR Video Tools will use only its sound.";

// The letters must ascend in table order, because RunProbeChain finds a resume step by skipping
// entries with smaller letters. An entry without an extension gets the name as it was passed in.
GFileProbe g_probes[] = {
    {'a', ".wav", false, true, GFileProbeWave},
    {'b', nullptr, false, true, GFileProbeFlic},
    {'c', ".plm", false, true, GFileProbePlimmer},
    {'d', ".vxa", false, true, GFileProbeVexa},
    {'e', nullptr, false, true, GFileProbePlayerProgram},
    {'f', ".rla", false, true, GFileProbeRla},
    {'g', ".bmp", true, true, GFileProbeBmp},
    {'h', ".pcx", true, true, GFileProbePcx},
    {'i', ".tga", true, true, GFileProbeTga},
    {'j', ".gif", true, true, GFileProbeGif},
    {'k', ".wmv", true, true, kGFilePlatformProbes.DirectShow},
    {'l', ".avi", true, true, kGFilePlatformProbes.Avi},
    {'m', ".tif", true, true, GFileProbeTiff},
    {'n', ".jpg", true, true, GFileProbeJpeg},
    {'o', ".mov", true, true, kGFilePlatformProbes.QuickTime},
    {'p', ".png", true, true, GFileProbePng},
    {'q', nullptr, true, true, GFileProbeSoundOnly},
    {'r', ".raw", true, true, GFileProbeRaw},
};

// Carries a probe's arguments and its answer through the guard, whose callback takes a single
// context pointer and returns nothing.
struct GuardedProbe {
  const GFileProbe* Probe;
  GFileState* State;
  const char* Name;
  int Answer;
};

void RunGuardedProbe(void* context) {
  GuardedProbe* p = static_cast<GuardedProbe*>(context);
  p->Answer = p->Probe->Try(p->State, p->Name);
}

// Walks the table forward once. Each step builds its own probed name from the original, so an
// extension added for one probe never reaches the next: "clip" is tried as "clip.wav", then as
// "clip", then as "clip.plm".
bool RunProbeChain(GFileState* g, const char* name) {
  u32 count;
  const GFileProbe* table = GFileProbeTable(&count);
  char resumeAt = 0;
  for (u32 i = 0; i < count; ++i) {
    const GFileProbe& p = table[i];
    if (resumeAt && p.Step < resumeAt) continue;
    // Cleared before the enabled test, so when the step to resume at is switched off or has no
    // function the walk goes on with the one after it.
    resumeAt = 0;
    if (!p.Enabled || !p.Try) continue;
    char probed[kGFileNameRoom];
    if (!GFileNameWithExtension(probed, name, p.Extension)) continue;
    GuardedProbe run{&p, g, probed, kProbeRefused};
    if (p.Guarded) {
      if (!g_gfileGuard(RunGuardedProbe, &run)) run.Answer = kProbeRefused;
    } else {
      RunGuardedProbe(&run);
    }
    if (run.Answer == kProbeAccepted) return true;
    // Answers above kProbeAccepted are step letters. The loop does not go back, so a letter at or
    // before the current step just continues with the next entry.
    if (run.Answer > kProbeAccepted) resumeAt = char(run.Answer);
  }
  return false;
}

// Keeps the flags that entries of a list inherit, with at most one filter bit: triangle wins when
// box is given too. The half-size flags are dropped here, and GFileOpenEntry adds them again from
// GivenFlags.
u32 NormalisedFlags(u32 flags) {
  u32 n = flags & (GFILE_KEEP_ALPHA | GFILE_DEINTERLACE_EVEN | GFILE_DEINTERLACE_ODD |
                   GFILE_DEINTERLACE_BLEND | GFILE_PALETTE_BITS);
  if (flags & GFILE_FILTER_TRIANGLE) {
    n |= GFILE_FILTER_TRIANGLE;
  } else if (flags & GFILE_FILTER_BOX) {
    n |= GFILE_FILTER_BOX;
  }
  return n;
}

// Odd gives 2 and wins over even, which gives 1; blend adds 8. Blend alone is therefore exactly 8,
// the value SoftenRequest singles out, while odd with blend is 10.
u32 DeinterlaceModeOf(u32 flags) {
  u32 mode = (flags & GFILE_DEINTERLACE_ODD) ? 2 : (flags & GFILE_DEINTERLACE_EVEN) ? 1 : 0;
  if (flags & GFILE_DEINTERLACE_BLEND) mode += 8;
  return mode;
}

// One side of the scaled size from its argument (not -1).
u64 ScaledSide(s32 argument, u32 source) {
  // The argument has four ranges: 0 keeps the source side, a positive value is a size in pixels,
  // -2 to -1000 is a whole multiple, and anything lower is thousandths beyond 1000. For a source
  // side of 640, -2 gives 1280 and -1500 gives 640 x 500 / 1000 = 320. Negation is done in 64 bits
  // because the lowest s32 has no positive counterpart.
  if (argument == 0) return source;
  if (argument > 0) return u64(argument);
  if (argument >= -1000) return u64(source) * u64(-s64(argument));
  return u64(source) * u64(-s64(argument) - 1000) / 1000;
}

u32 AtLeastOne(u64 v) { return v == 0 ? 1 : v > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(v); }

// Works out scaled size, window, pitch and crop. An argument of -1 derives that side from the
// other by the source's proportions: 640 x 480 with width 320 and height -1 gives 480 x 320 / 640
// = 240. Returns false when the scaled picture or the window exceeds kGFileLargestPicture.
bool FinishSize(GFileState* g, bool halving) {
  GFile* h = &g->Head;
  const s32 wa = h->WidthArgument, ha = h->HeightArgument;
  // A side of 0 counts as 1, since both serve as divisors below.
  const u32 sw = h->SourceWidth ? h->SourceWidth : 1, sh = h->SourceHeight ? h->SourceHeight : 1;
  u64 w, hgt;
  if (wa == -1 && ha == -1) {
    w = sw;
    hgt = sh;
  } else if (wa == -1) {
    hgt = ScaledSide(ha, sh);
    w = MulDiv64(sw, hgt, sh);
  } else if (ha == -1) {
    w = ScaledSide(wa, sw);
    hgt = MulDiv64(sh, w, sw);
  } else {
    w = ScaledSide(wa, sw);
    hgt = ScaledSide(ha, sh);
  }
  // A list passes halving as false, because its entries were opened with the half-size flags and
  // arrive already halved.
  if (halving && (g->GivenFlags & GFILE_HALF_WIDTH)) w /= 2;
  if (halving && (g->GivenFlags & GFILE_HALF_HEIGHT)) hgt /= 2;
  h->ScaledWidth = AtLeastOne(w);
  h->ScaledHeight = AtLeastOne(hgt);
  h->Width = g->CropWidth ? g->CropWidth : h->ScaledWidth;
  h->Height = g->CropHeight ? g->CropHeight : h->ScaledHeight;
  const u64 scaled = u64(h->ScaledWidth) * h->ScaledHeight;
  // The window is measured with its height rounded up to a multiple of 4, so 481 rows count as
  // 484. The sum is widened before the rounding, so a height near the 32-bit limit does not wrap.
  const u64 window = u64(h->Width) * ((u64(h->Height) + 3) & ~u64(3));
  if (scaled > kGFileLargestPicture || window > kGFileLargestPicture) return false;
  // Comes after the size check, which keeps Width x 4 within 32 bits. Rows of 8-bit output are
  // padded to a multiple of 4 bytes: a width of 321 gives a pitch of 324.
  h->OutputPitch = h->Output32 ? h->Width * 4 : (h->Width + 3) & ~3u;
  g->CropAxisX = GFileCropFor(g->CropX, h->Width, h->ScaledWidth);
  g->CropAxisY = GFileCropFor(g->CropY, h->Height, h->ScaledHeight);
  // Saves the reader's own depth before the next line may replace it: a resized frame leaves the
  // resampler as 32-bit pixels whatever the source held.
  h->UnscaledBits = h->SourceBits;
  if (h->ScaledWidth != h->SourceWidth || h->ScaledHeight != h->SourceHeight) h->SourceBits = 32;
  h->CurrentBits = h->SourceBits;
  return true;
}

// Start and end are 1-based and inclusive, 0 meaning not given, and both are clamped into the
// source. With 100 frames, start 20 and end 0, the end becomes 100, StartIndex 19 and the count
// 81. An end before the start gives that one start frame, so the count is at least 1.
void FinishRange(GFileState* g) {
  GFile* h = &g->Head;
  const u32 total = h->TotalSourceFrames ? h->TotalSourceFrames : 1;
  h->TotalSourceFrames = total;
  u32 start = g->StartArgument ? g->StartArgument : 1;
  if (start > total) start = total;
  u32 end = g->EndArgument ? g->EndArgument : kGFileDefaultEnd;
  if (end > total) end = total;
  if (end < start) end = start;
  g->StartIndex = start - 1;
  h->SourceFrameCount = end - start + 1;
}

// A rate of 0/0 stands for "not given", which FinishRates tests by the numerator; a negative
// numerator is treated the same way.
FrameRatePair RateOrZero(s32 num, u32 den) {
  if (num <= 0 || den == 0) return FrameRatePair{0, 0};
  u32 n = u32(num), d = den;
  GCDNums(&n, &d);
  return FrameRatePair{s32(n), d};
}

// Settles source, read and output rate in that order, each falling back on the one before.
// GFileOutputFrameCount divides by the read rate, so that must be set before the count is asked
// for.
void FinishRates(GFileState* g, bool isList) {
  GFile* h = &g->Head;
  if (h->SourceRate.Num <= 0 || h->SourceRate.Den == 0) h->SourceRate = FrameRatePair{15, 1};
  h->SourceRate = GFileRate(u32(h->SourceRate.Num), h->SourceRate.Den);
  // A list's source rate is its entries' output rate: it takes its frames as they come.
  const FrameRatePair read = isList ? FrameRatePair{0, 0} : RateOrZero(g->ReadNum, g->ReadDen);
  h->ReadRate = read.Num ? read : h->SourceRate;
  h->OutputRate = isList ? FrameRatePair{0, 0} : RateOrZero(g->OutputNum, g->OutputDen);
  if (h->OutputRate.Num) {
    // An output rate too low to yield a single frame is given up for the read rate. One frame read
    // at 30/1 for output at 10/1 is a third of a frame, which rounds to 0.
    if (GFileOutputFrameCount(g, h->SourceFrameCount) == 0) h->OutputRate = h->ReadRate;
  } else {
    h->OutputRate = h->ReadRate;
  }
  // Stored negative, in units of 1/100000 s, the form FrameTimeToRate reads back: 25/1 becomes
  // -4000. Very slow rates are capped so that the value fits an s32.
  const u64 frameTime = MulDiv64(100000, h->OutputRate.Den, u32(h->OutputRate.Num));
  h->FrameTime = -s32(frameTime > 0x7FFFFFFF ? 0x7FFFFFFF : frameTime);
  h->OutputFrameCount = AtLeastOne(GFileOutputFrameCount(g, h->SourceFrameCount));
}

// A file that cannot be opened here gets size 0 and does not fail the open. Lists do not come this
// way, as OpenList has already summed the sizes of their entries.
void FinishFileSize(GFileState* g) {
  GFile* h = &g->Head;
  MediaFile* f = MediaFileOpenRead(h->Name, 16);
  h->FileSize = f ? MediaFileSize(f) : 0;
  MediaFileClose(f);
  if (h->FileSize >= kTwoGigabytes && h->Kind == GFILE_AVI && g->Callback) {
    g->Callback(kLargeAviWarning, MESSAGE_WARNING);
  }
}

// The order matters: FinishRates reads the SourceFrameCount that FinishRange sets. Failure here
// means a picture too large.
bool Finish(GFileState* g, const char* prefix, bool isList) {
  if (!isList) FinishFileSize(g);
  FinishRange(g);
  if (!FinishSize(g, !isList)) return false;
  FinishRates(g, isList);
  CopyBounded(g->Prefix, sizeof g->Prefix, prefix ? prefix : kDefaultPrefix);
  return true;
}

// Saturating a x b + c for the list's byte total.
u64 AddProduct(u64 sum, u64 a, u64 b) {
  // Tests by division before multiplying, since a wrapped product could not be recognised
  // afterwards; the check on a keeps the divisor from being 0.
  if (a && b > ~u64(0) / a) return ~u64(0);
  const u64 p = a * b;
  return sum > ~u64(0) - p ? ~u64(0) : sum + p;
}

// Opens each distinct entry once, adds up what it reports and closes it again; kGFileListReader
// delivers the frames later. On failure the caller releases the handle without a further message,
// so the errors found here are reported here.
bool OpenList(GFileState* g) {
  GFile* h = &g->Head;
  CopyBounded(h->FormatName, sizeof h->FormatName, "List");
  u64 frames = 0, bytes = 0;
  bool first = true;
  u32 largestW = 0, largestH = 0, largestBits = 0;
  for (;;) {
    ListEntry e;
    const ListStep step = GFileNextListName(&g->List, &e);
    if (step == kListEnd) break;
    if (step == kListTooLong) {
      GFileReport(g, MESSAGE_ERROR, kErrorOpening, e.Name);
      return false;
    }
    // An open-ended sequence ends quietly at its first missing file.
    if (e.FromSequence && e.OpenEnded && g->List.Opened && GFileNameHasExtension(e.Name) &&
        !GFileExists(e.Name) && ListCursorEntryMissing(&g->List, &e)) {
      // The cursor call stands last in the condition, so it is reached only once the file is known
      // to be absent. Names without an extension cannot be checked this way, as the probes may add
      // one; for them the same question is asked after the open fails.
      continue;
    }
    GFileReport(g, MESSAGE_PROGRESS, kOpeningEntry, e.Name);
    GFile* entry = GFileOpenEntry(g, &e, false);
    if (!entry) {
      if (ListCursorEntryMissing(&g->List, &e)) continue;
      // The entry's own open has its own error report, so no second message is sent for it.
      return false;
    }
    ListCursorEntryOpened(&g->List);
    // Every play of a repeated line gives the same frames: counted once and multiplied.
    const u64 plays = u64(ListCursorRepeatsLeft(&g->List)) + 1;
    // Must follow the reading of plays, which needs the repeats still left. With 2 left, an entry
    // of 100 output frames counts 3 times and adds 300.
    ListCursorSkipRepeats(&g->List, ListCursorRepeatsLeft(&g->List));
    if (entry->SourceBits > largestBits) largestBits = entry->SourceBits;
    if (entry->ScaledWidth > largestW) largestW = entry->ScaledWidth;
    if (entry->ScaledHeight > largestH) largestH = entry->ScaledHeight;
    // The first entry sets the rate for the whole list, even if later entries report another.
    if (first) h->SourceRate = entry->OutputRate;
    first = false;
    h->HasSound |= entry->HasSound;
    h->HasAlpha |= entry->HasAlpha;
    frames += u64(entry->OutputFrameCount) * plays;
    bytes = AddProduct(bytes, entry->FileSize, plays);
    GFileClose(entry);
    // Checked after each entry, so the total is known to fit when it is narrowed to 32 bits below.
    if (frames > kGFileMostFrames) {  // more than a frame count holds
      GFileReport(g, MESSAGE_ERROR, kErrorOpening, h->Name);
      return false;
    }
  }
  // An opened entry reports at least one output frame, so a total of 0 means that no entry was
  // opened.
  if (frames == 0) {
    GFileReport(g, MESSAGE_ERROR, "%s", kNoFiles);
    return false;
  }
  h->Kind = GFILE_LIST;
  h->SourceWidth = largestW;
  h->SourceHeight = largestH;
  h->SourceBits = largestBits;
  h->TotalSourceFrames = u32(frames);
  h->FileSize = bytes;
  // The entries are scaled, halved, deinterlaced and rate-converted already; they keep the
  // arguments they are opened with in the state.
  h->WidthArgument = h->HeightArgument = 0;
  // The entries received the deinterlace flags through OpenFlags; leaving the mode set would have
  // the list's handle ask for it a second time.
  g->DeinterlaceMode = 0;
  g->Ops = &kGFileListReader;
  // The walk above left the cursor at the end of the list; reading has to start from the first
  // entry again.
  ListCursorRewind(&g->List);
  return true;
}

// Copies the arguments and settles their defaults, before any probe or list entry reads them from
// the state.
void FillArguments(GFileState* g, const GFileOpenArgs& a) {
  GFile* h = &g->Head;
  const u32 flags = a.Flags;
  g->GivenFlags = flags;
  h->OpenFlags = NormalisedFlags(flags);
  h->Output32 = (flags & GFILE_PALETTE_BITS) == 0;
  h->KeepAlpha = (flags & GFILE_KEEP_ALPHA) != 0;
  // Palette bits of 0 mean 32-bit output, so the 8-bit modes start at 1 in the flags and at 0
  // here.
  g->PaletteMode = h->Output32 ? 0 : (flags & GFILE_PALETTE_BITS) - 1;
  h->ResampleFilter = (flags & GFILE_FILTER_TRIANGLE) ? 1 : (flags & GFILE_FILTER_BOX) ? 2 : 0;
  g->DeinterlaceMode = DeinterlaceModeOf(flags);
  g->DitherMode = a.DitherMode;
  g->PaletteInterval = a.PaletteInterval ? a.PaletteInterval : kGFileFullInterval;
  g->SystemColourMode = a.SystemColourMode;
  g->PaletteFirst = a.PaletteFirst;
  g->PaletteCount = a.PaletteCount;
  // Limited to half the palette, rounded up, which also keeps the subtraction for
  // ColoursPerComputation from going below 0. For 256 colours and an alternation of 300 it becomes
  // 128, leaving 128 colours per computation.
  const u32 alternation = a.PaletteAlternation > (a.PaletteCount + 1) / 2
                              ? (a.PaletteCount + 1) / 2
                              : a.PaletteAlternation;
  g->PaletteAlternation = alternation;
  g->CurrentFirst = a.PaletteFirst;
  g->ColoursPerComputation = a.PaletteCount - alternation;
  g->ReadNum = a.ReadNum;
  g->ReadDen = a.ReadDen;
  g->OutputNum = a.OutputNum;
  g->OutputDen = a.OutputDen;
  // Kept twice because OpenList clears the arguments in Head, while the entries still have to be
  // opened with the given size.
  g->WidthGiven = h->WidthArgument = a.Width;
  g->HeightGiven = h->HeightArgument = a.Height;
  g->CropX = a.CropX;
  g->CropY = a.CropY;
  g->CropWidth = a.CropWidth;
  g->CropHeight = a.CropHeight;
  g->StartArgument = a.Start;
  g->EndArgument = a.End;
  g->Callback = a.Callback;
  g->ListDepth = a.ListDepth;
  g->Reopened = a.Reopened;
  CopyBounded(g->PaletteFileName, sizeof g->PaletteFileName, a.PaletteFile ? a.PaletteFile : "");
}

// A source that opened as sound only although a probe found a video stream in it.
void WarnOfUnreadVideo(const GFileState* g) {
  // A reopened handle stays silent, because the caller had this warning at the first open.
  if (g->Head.Kind != GFILE_SOUND_ONLY || !g->UnreadVideo[0] || g->Reopened) return;
  GFileReport(g, MESSAGE_WARNING, kUnreadVideoWarning, g->UnreadVideo);
}

// Reports before releasing, as the callback is stored in the state that is about to be freed.
GFile* Failed(GFileState* g, const char* name) {
  GFileReport(g, MESSAGE_ERROR, kErrorOpening, name);
  GFileRelease(g);
  return nullptr;
}

}  // namespace

GFileGuardFunc g_gfileGuard = GFilePlatformGuard;

GFileProbe* GFileProbeTable(u32* count) {
  *count = sizeof g_probes / sizeof g_probes[0];
  return g_probes;
}

// Without a callback nothing is sent. Text beyond 511 characters is cut off, which matters for
// names too long to open.
void GFileReport(const GFileState* g, s32 level, const char* format, ...) {
  if (!g->Callback) return;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g->Callback(text, level);
}

// The limit is 31 bits because the numerator of the result is signed. Halving both parts keeps the
// ratio only approximately and can bring the smaller one to 0, which is then raised to 1.
FrameRatePair GFileRate(u64 num, u64 den) {
  if (num == 0 || den == 0) return FrameRatePair{15, 1};
  while ((num | den) > 0x7FFFFFFFu) {  // keep the ratio in 32 bits
    num >>= 1;
    den >>= 1;
  }
  u32 n = u32(num ? num : 1), d = u32(den ? den : 1);
  GCDNums(&n, &d);
  return FrameRatePair{s32(n), d};
}

// Both forms lead to the same rates: -4000 is 100000/4000 and 40 is 1000/40, each reduced to 25/1.
FrameRatePair FrameTimeToRate(s32 frameTime) {
  if (frameTime < 0) return GFileRate(100000, u64(-s64(frameTime)));
  return GFileRate(1000, u64(frameTime));
}

// Both rates must be set already, as the read numerator is part of the divisor. For 100 source
// frames read at 30/1 and output at 15/1 this is 100 x 15 / 30 = 50.
u64 GFileOutputFramesOf(const GFileState* g, u64 sourceFrames) {
  const GFile* h = &g->Head;
  const u64 outNum = u32(h->OutputRate.Num), readNum = u32(h->ReadRate.Num);
  return MulDiv64(sourceFrames * outNum, h->ReadRate.Den, u64(h->OutputRate.Den) * readNum);
}

u64 GFileOutputFrameCount(const GFileState* g, u64 sourceFrames) {
  const GFile* h = &g->Head;
  const u64 outNum = u32(h->OutputRate.Num), readNum = u32(h->ReadRate.Num);
  return MulDivRound64(sourceFrames * outNum, h->ReadRate.Den, u64(h->OutputRate.Den) * readNum);
}

// The number shown is the 1-based output frame, not the source index: index 20 at a read rate of
// 30/1 and an output rate of 15/1 is reported as frame 11.
void GFileReportSkip(GFileState* g, u32 i) {
  const u64 frame = GFileOutputFramesOf(g, i) + 1;
  GFileReport(g, i == 0 ? MESSAGE_FIRST_OF_PASS : MESSAGE_PROGRESS, "Skipping frame %li...",
              long(frame));
}

// Starts from a fully black window, which is the result when window and picture do not meet.
// Otherwise border before, Copied and BorderAfter add up to the window. Origin -10, window 100 and
// picture 50 give 10 black, 50 copied and 40 black; origin 30 gives 20 copied from pixel 30 and 80
// black.
GFileCropAxis GFileCropFor(s32 origin, u32 window, u32 picture) {
  GFileCropAxis a{0, 0, 0, window};
  if (origin < 0) {
    const u64 before = u64(-s64(origin));
    if (before >= window) return a;  // the window lies wholly before the picture
    a.DestOffset = origin;
    const u64 reach = window - before;
    a.Copied = u32(reach < picture ? reach : picture);
    a.BorderAfter = u32(window - before - a.Copied);
    return a;
  }
  if (u32(origin) >= picture) return a;
  a.SourceStart = u32(origin);
  const u32 left = picture - u32(origin);
  a.Copied = window < left ? window : left;
  a.BorderAfter = window - a.Copied;
  return a;
}

// Searches backwards and stops at a separator, so a dot in a directory name does not count. A name
// ending in a dot does count as having an extension.
bool GFileNameHasExtension(const char* name) {
  for (size_t i = strlen(name); i > 0; --i) {
    const char c = name[i - 1];
    if (c == '.') return true;
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return false;
}

bool GFileNameWithExtension(char* out, const char* name, const char* ext) {
  const size_t n = strlen(name);
  const size_t e = ext && !GFileNameHasExtension(name) ? strlen(ext) : 0;
  // Leaves room for the terminator: name and extension together may take 127 characters.
  if (n + e >= kGFileNameRoom) return false;
  memcpy(out, name, n);
  if (e) memcpy(out + n, ext, e);
  out[n + e] = 0;
  return true;
}

bool GFileExtensionIs(const char* name, const char* ext) {
  const size_t n = strlen(name), e = strlen(ext);
  // The length test comes first, since it keeps the compared pointer from falling before the start
  // of the name.
  return n >= e && CompareNoCase(name + n - e, ext) == 0 && GFileNameHasExtension(name);
}

// A request for 0 bytes still allocates one, so null means failure and not an empty block; that
// one byte is not cleared.
void* GFileZeroed(u64 bytes) {
  if (bytes > 0xFFFFFFF0u) return nullptr;
  void* p = MemAlloc(u32(bytes ? bytes : 1));
  if (p) memset(p, 0, size_t(bytes));
  return p;
}

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool GFileExists(const char* name) {
  MediaFile* f = MediaFileOpenRead(name, 16);
  MediaFileClose(f);
  return f != nullptr;
}

// Hands the reader to the handle: from here GFileRelease closes it through ops. Sides of 0 become
// 1, while a frame count or rate of 0 is left for Finish to replace.
void GFileAccept(GFileState* g, const GFileSourceInfo& info, const GFileReaderOps* ops,
                 void* reader) {
  GFile* h = &g->Head;
  h->Kind = info.Kind;
  CopyBounded(h->FormatName, sizeof h->FormatName, info.FormatName ? info.FormatName : "");
  h->SourceWidth = info.Width ? info.Width : 1;
  h->SourceHeight = info.Height ? info.Height : 1;
  h->SourceBits = info.Bits;
  h->TotalSourceFrames = info.Frames;
  h->SourceRate = info.Rate;
  h->HasSound = info.HasSound;
  h->HasAlpha = info.HasAlpha;
  g->Ops = ops;
  g->Reader = reader;
}

GFileOpenArgs GFileFurtherOpenArgs(const GFileState* g) {
  GFileOpenArgs a{};
  a.ReadNum = g->ReadNum;
  a.ReadDen = g->ReadDen;
  a.OutputNum = g->OutputNum;
  a.OutputDen = g->OutputDen;
  a.Callback = g->Callback;
  a.ListDepth = g->ListDepth;
  a.Reopened = g->Reopened;
  return a;
}

// The crop arguments stay 0, so an entry delivers its whole scaled picture and the list's handle
// applies the window itself.
GFile* GFileOpenEntry(GFileState* list, const ListEntry* e, bool reopened) {
  GFileOpenArgs a = GFileFurtherOpenArgs(list);
  if (reopened) a.Reopened = 1;
  a.Name = e->Name;
  a.Flags = list->Head.OpenFlags | (list->GivenFlags & (GFILE_HALF_WIDTH | GFILE_HALF_HEIGHT));
  a.Width = list->WidthGiven;
  a.Height = list->HeightGiven;
  a.Start = e->Start;
  a.End = e->End;
  a.PaletteInterval = kGFileFullInterval;
  a.PaletteCount = 256;
  a.DitherMode = 2;
  a.Prefix = "";
  // This count is what ends a list that names itself: GFileOpenArgsOpen refuses a list once the
  // depth reaches kGFileListDepthLimit.
  ++a.ListDepth;
  return GFileOpenArgsOpen(a);
}

GFile* GFileOpenArgsOpen(const GFileOpenArgs& a) {
  const char* name = a.Name ? a.Name : "";
  GFileState* g = static_cast<GFileState*>(MemAlloc(sizeof(GFileState)));
  if (!g) return nullptr;
  memset(g, 0, sizeof *g);
  // Set ahead of the other arguments so that Failed can already report a name that is too long.
  g->Callback = a.Callback;
  if (strlen(name) >= kGFileNameRoom) return Failed(g, name);
  FillArguments(g, a);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  GFilePlatformKitInit();

  // A sequence named directly, or a list file, is walked entry by entry.
  ListCursorOfName(&g->List, name);
  ListEntry firstEntry;
  // Takes one entry merely to learn whether the name is a sequence; the cursor is rewound below so
  // that OpenList sees that entry too.
  const ListStep step = GFileNextListName(&g->List, &firstEntry);
  if (step == kListTooLong) return Failed(g, name);
  bool isList = step == kListEntry && firstEntry.FromSequence;
  // Tested before a list file is opened or any entry is walked. Plain files are still accepted at
  // this depth.
  if ((isList || ListNameIsList(name)) && a.ListDepth >= kGFileListDepthLimit) {
    return Failed(g, name);
  }
  if (isList) {
    ListCursorRewind(&g->List);
  } else if (ListNameIsList(name)) {
    if (!ListCursorOpenFile(&g->List, name)) return Failed(g, name);
    isList = true;
  }
  g->HasList = isList;
  if (isList) {
    if (!OpenList(g)) {
      GFileRelease(g);
      return nullptr;
    }
  } else {
    // A full name that is missing fails at once, without running the probes. A name without an
    // extension goes on, because each probe may complete it differently.
    if (GFileNameHasExtension(name) && !GFileExists(name)) return Failed(g, name);
    if (!RunProbeChain(g, name)) return Failed(g, name);
  }
  if (!Finish(g, a.Prefix, isList)) return Failed(g, name);
  WarnOfUnreadVideo(g);
  return &g->Head;
}

extern "C" GFile* QORAPI GFileOpen(const char* name, u32 flags, s32 readRateNum,
                                   u32 readRateDen, s32 outputRateNum, u32 outputRateDen,
                                   s32 width, s32 height, s32 cropX, s32 cropY, u32 cropWidth,
                                   u32 cropHeight, u32 startFrame, u32 endFrame,
                                   u32 paletteInterval, u32 paletteFirst, u32 paletteCount,
                                   u32 paletteAlternation, u32 systemColourMode,
                                   u32 ditherMode, const char* paletteFile,
                                   const char* messagePrefix, MessageCallback callback) {
  // The values follow the member order of GFileOpenArgs. The last two mark an outermost open: list
  // depth 0 and not reopened.
  const GFileOpenArgs a{name, flags, readRateNum, readRateDen, outputRateNum, outputRateDen,
                        width, height, cropX, cropY, cropWidth, cropHeight, startFrame,
                        endFrame, paletteInterval, paletteFirst, paletteCount,
                        paletteAlternation, systemColourMode, ditherMode, paletteFile,
                        messagePrefix, callback, 0, 0};
  return GFileOpenArgsOpen(a);
}

// Accepts a handle at any stage of opening, as fields not yet reached are still zero.
void GFileRelease(GFileState* g) {
  if (!g) return;
  // The reader closes first, while the rest of the state it is handed is still intact.
  if (g->Ops && g->Ops->Close) g->Ops->Close(g);
  if (g->PaletteSource) GFileClose(g->PaletteSource);
  if (g->Entry) GFileClose(g->Entry);
  ListCursorClose(&g->List);
  for (u32 i = 0; i < 2; ++i) {
    ResamplerFree(g->Head.Resample[i]);
    MemFree(g->Head.Work[i]);
  }
  MemFree(g->Head.Output);
  MemFree(g->Remap);
  MemFree(g->ColourCache);
  MemFree(g->RowScratch);
  memset(g, 0, sizeof *g);
  MemFree(g);
}

namespace {
void ReleaseCall(void* context) { GFileRelease(static_cast<GFileState*>(context)); }
}  // namespace

extern "C" void QORAPI GFileClose(GFile* file) {
  if (!file) return;
  // The guard's answer is not used: a fault during the release ends it there, and the caller is
  // not told.
  g_gfileGuard(ReleaseCall, GFileStateOf(file));
}
