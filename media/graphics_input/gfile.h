// The graphics input's handle as its modules share it: the exported head (GFile, qorutil.h)
// and the state behind it, the source-frame descriptor every reader fills, the record of a
// bound reader's operations, the probe table the open walks, and the helpers the open, the
// readers and the frame pipeline have in common.
//
// Data flows reader -> source frame -> filter chain -> output conversion: a reader's Read fills
// State.Frame (and the source palette); GFileStepFrames runs the chain, which leaves the frame
// to deliver in State.Current; GFileGet converts Current into the output buffer.
#ifndef MEDIA_GRAPHICS_INPUT_GFILE_H
#define MEDIA_GRAPHICS_INPUT_GFILE_H

#include <stddef.h>

#include "media/common/gfile_list.h"
#include "qor_types.h"
#include "qorutil.h"

const u32 kGFileNameRoom = 128;
const u32 kGFilePrefixRoom = 32;
const u32 kGFileTracks = 7;
const u32 kGFileDefaultEnd = 16777215;
const u64 kGFileMostFrames = 0xFFFFFFFFu;  // a frame count is 32 bits
const u32 kGFileFullInterval = 65536;
// At or above this interval a source's own palette is used as it stands.
const u32 kGFileSourcePaletteInterval = 32000;
// The largest picture a pass or an output buffer may hold, in pixels (4 bytes each).
const u64 kGFileLargestPicture = u64(1) << 28;
// Lists within lists open at most this deep, so that a list naming itself (or lists naming
// each other) fails instead of recursing without end.
const u32 kGFileListDepthLimit = 8;

// The six filter arguments of GFileGet.
struct GFileFilters {
  u32 Median;
  u32 Soften;  // SoftenThresholds
  u32 ContrastClip;
  u32 Brightness;  // percent
  float Gamma;
  u32 Threshold;
};
const GFileFilters kGFileNeutralFilters = {0, 0, 0, 100, 1.0f, 0};

// A frame as a reader delivers it, and as the chain leaves it: the first pixel of its top row,
// the signed distance between rows, 8, 16, 24 or 32 bits per pixel (16 as 5-5-5 or 5-6-5) and,
// for 8 bits, its palette of 256 red, green, blue triples. Changed: the palette differs from
// the previous frame's.
struct GFileFrame {
  const u8* First;
  ptrdiff_t Pitch;
  u32 Bits;
  u32 Is555;
  const u8* Palette;
  u32 Changed;
  u32 Width, Height;  // the frame's size (the source size, or the scaled size after the chain)
};

// One axis of the crop window against a picture: where copying starts in the picture, how far
// the destination is moved (minus the border before, 0 without one), how many pixels are copied
// and how many stay black after them.
struct GFileCropAxis {
  u32 SourceStart;
  s32 DestOffset;
  u32 Copied;
  u32 BorderAfter;
};
GFileCropAxis GFileCropFor(s32 origin, u32 window, u32 picture);

// Places that warn once per process about a fault while a frame is read.
enum GFileFaultPlace : u32 {
  kFaultPlimmerSkipping,
  kFaultPlimmerDecoding,
  kFaultVexaSkipping,
  kFaultVexaDecoding,
  kFaultRla,
  kFaultAvi,
  kFaultQuickTime,
  kFaultDirectShow,
  kFaultOther,
  kFaultPlaces,
};
extern const char* const kGFileFaultWarnings[kFaultPlaces];
extern const char kGFileCrashNotice[];  // "Crash while reading input file..."

struct GFileState;

// What a bound reader does. Read fills State.Frame with the next source frame and answers
// whether it did (false keeps the previous output frame); it runs under the crash guard.
// Rewind returns to the first frame (null: the reader restarts through State.Positioned).
struct GFileReaderOps {
  bool (*Read)(GFileState* g);
  void (*Rewind)(GFileState* g);
  void (*Close)(GFileState* g);
  GFileFaultPlace Place;
};

// The arguments of GFileOpen, and how many lists within lists the open lies in.
struct GFileOpenArgs {
  const char* Name;
  u32 Flags;
  s32 ReadNum;
  u32 ReadDen;
  s32 OutputNum;
  u32 OutputDen;
  s32 Width, Height;
  s32 CropX, CropY;
  u32 CropWidth, CropHeight;
  u32 Start, End;
  u32 PaletteInterval, PaletteFirst, PaletteCount, PaletteAlternation;
  u32 SystemColourMode, DitherMode;
  const char* PaletteFile;
  const char* Prefix;
  MessageCallback Callback;
  u32 ListDepth;
  // The open repeats one the caller has had the warnings of (a list's entries as their frames
  // are read, the palette source of the handle's own frames), and sends them no second time.
  u32 Reopened;
};
GFile* GFileOpenArgsOpen(const GFileOpenArgs& args);
// The arguments of a further open the handle makes (an entry, its palette source): its rates
// as given, its callback, its list depth and whether it was itself reopened; the rest zero.
GFileOpenArgs GFileFurtherOpenArgs(const GFileState* g);

struct GFileState {
  GFile Head;  // first, so that a GFile* is the state
  // The open's arguments as given (a list's own finish takes neither rates nor size: its
  // entries are opened with these, and they deliver frames already scaled and converted).
  s32 ReadNum;
  u32 ReadDen;
  s32 OutputNum;
  u32 OutputDen;
  s32 WidthGiven, HeightGiven;
  u32 ListDepth;
  u32 Reopened;
  s32 CropX, CropY;
  u32 CropWidth, CropHeight;
  u32 StartArgument, EndArgument;
  u32 PaletteMode;  // 8-bit output: the low flag bits minus 1
  u32 PaletteInterval, PaletteFirst, PaletteCount, PaletteAlternation;
  u32 SystemColourMode, DitherMode, DeinterlaceMode;
  u32 CurrentFirst, ColoursPerComputation;
  char PaletteFileName[kGFileNameRoom];
  char Prefix[kGFilePrefixRoom];
  MessageCallback Callback;
  u32 StartIndex;
  u32 GivenFlags;  // the open's flags as given
  // The crop window against the current frame.
  GFileCropAxis CropAxisX, CropAxisY;
  // Frames.
  GFileFrame Frame;    // as read
  GFileFrame Current;  // after the chain
  u32 HaveCurrent;
  u8 SourcePalette[768];
  u32 EndFlag, Positioned;
  u32 PalettePending;  // as a palette source: a frame read and not yet analysed
  u32 PaletteDirty;    // a frame read since the last output conversion changed the palette
  u32 StepChanged;     // a frame read by the last GFileStepFrames changed the palette
  const GFileFilters* Filters;  // of the GFileStepFrames running (the list reader passes them on)
  // The last GFileStepFrames has no frame to deliver: a read or a pass failed and said why (a
  // still that does not load, a list entry that does not open, a pass out of memory).
  u32 StepFailed;
  // Output palettes.
  u8* Remap;
  u16* ColourCache;
  u32 RemapValid, CacheValid;
  s32 PaletteCountdown;
  u32 PaletteComputed;  // a palette has been computed since the open or reset
  u32 LastRangeFirst, LastRangeCount;
  u32 AlternationToggle;
  GFile* PaletteSource;
  u32* RowScratch;  // one row of 32-bit pixels of the frame being written
  u32 RowScratchPixels;
  // The bound reader.
  const GFileReaderOps* Ops;
  void* Reader;
  GFileFaultPlace FaultPlace;  // where a fault would be reported (readers set it as they go)
  u32 AudioFormats[kGFileTracks];
  u32 AudioTrackIds[kGFileTracks];
  // The file of a video stream a probe found and did not read (no decompressor for it, a
  // damaged stream, a fault), or empty: when the input then opens as sound only, the caller
  // is told that its video is lost.
  char UnreadVideo[kGFileNameRoom];
  // Lists and sequences.
  ListCursor List;
  u32 HasList;
  GFile* Entry;
  ListEntry EntryLine;
  u32 ListPositioned;
};

inline GFileState* GFileStateOf(GFile* g) { return reinterpret_cast<GFileState*>(g); }

// ---- Rates and counts (all products in 64 bits).
// A FrameTime (below 0 minus 1/100000 s, else milliseconds) as a reduced rate; 0 gives 15/1.
FrameRatePair FrameTimeToRate(s32 frameTime);
// num / den reduced; a part of 0 gives 15/1.
FrameRatePair GFileRate(u64 num, u64 den);
// Output frames for source frame index i: i x out num x read den / (out den x read num).
u64 GFileOutputFramesOf(const GFileState* g, u64 sourceFrames);
// The output frames of a count of source frames, the same product rounded to the nearest: a
// rate of 10000000/333333 is 30 a second to the platform's rounding, and 600 of its frames
// make 300 at 15 a second.
u64 GFileOutputFrameCount(const GFileState* g, u64 sourceFrames);
// "Skipping frame %li..." for source frame i of a skip loop (level 1 for the first).
void GFileReportSkip(GFileState* g, u32 i);
void GFileReport(const GFileState* g, s32 level, const char* format, ...);

// ---- The open's probe chain. Steps run in table order; each starts from the name passed in,
// with Extension added when the name has none. Try answers kProbeRefused, kProbeAccepted or
// the letter of the step to go on at. Guarded probes run under the crash guard, where a fault
// counts as a refusal.
const int kProbeRefused = 0;
const int kProbeAccepted = 1;
struct GFileProbe {
  char Step;
  const char* Extension;
  bool Guarded;
  bool Enabled;
  int (*Try)(GFileState* g, const char* name);
};
// The table, in the order the open walks it (tests switch single probes off).
GFileProbe* GFileProbeTable(u32* count);

// Accepting probes fill the source description with this.
struct GFileSourceInfo {
  u32 Kind;  // GFILE_...
  const char* FormatName;
  u32 Width, Height, Bits, Frames;
  FrameRatePair Rate;
  u32 HasSound, HasAlpha;
};
void GFileAccept(GFileState* g, const GFileSourceInfo& info, const GFileReaderOps* ops,
                 void* reader);

// name with ext added when it has no extension (any '.' after the last separator), into out
// (kGFileNameRoom); false when it does not fit.
bool GFileNameWithExtension(char* out, const char* name, const char* ext);
bool GFileNameHasExtension(const char* name);
bool GFileExists(const char* name);
// Whether the name ends in the extension ext (".EXE"), without regard to case.
bool GFileExtensionIs(const char* name, const char* ext);
// A zero-filled block of the library allocator, or null (also for sizes past 32 bits).
void* GFileZeroed(u64 bytes);

// The probes of the portable readers and of the platform's readers (the latter are null in
// builds without the platform).
int GFileProbeWave(GFileState* g, const char* name);
int GFileProbeFlic(GFileState* g, const char* name);
int GFileProbePlimmer(GFileState* g, const char* name);
int GFileProbeVexa(GFileState* g, const char* name);
int GFileProbePlayerProgram(GFileState* g, const char* name);
int GFileProbeRla(GFileState* g, const char* name);
int GFileProbeBmp(GFileState* g, const char* name);
int GFileProbePcx(GFileState* g, const char* name);
int GFileProbeTga(GFileState* g, const char* name);
int GFileProbeGif(GFileState* g, const char* name);
int GFileProbeTiff(GFileState* g, const char* name);
int GFileProbeJpeg(GFileState* g, const char* name);
int GFileProbePng(GFileState* g, const char* name);
int GFileProbeSoundOnly(GFileState* g, const char* name);
int GFileProbeRaw(GFileState* g, const char* name);
// One row of 1-, 2- or 4-bit palette indices (first pixel in the high bits of each byte) as
// one byte per pixel.
void GFileUnpackIndices(const u8* row, u32 bits, u32 width, u8* out);
// A Vexa movie appended to a player program at a byte offset.
int GFileProbeVexaAt(GFileState* g, const char* name, u64 offset);
struct GFilePlatformProbes {
  int (*DirectShow)(GFileState* g, const char* name);
  int (*Avi)(GFileState* g, const char* name);
  int (*QuickTime)(GFileState* g, const char* name);
};
extern const GFilePlatformProbes kGFilePlatformProbes;

// ---- The crash guard of probes and frame reads: runs call(context), false when it faulted.
// The platform's guard in Windows builds; a plain call elsewhere. Tests may replace it.
typedef bool (*GFileGuardFunc)(void (*call)(void* context), void* context);
extern GFileGuardFunc g_gfileGuard;
bool GFilePlatformGuard(void (*call)(void* context), void* context);
// The imaging kit's one-time initialisation.
void GFilePlatformKitInit();

// ---- The pipeline, for the list reader and the palette source.
// Reads source frames for the next output frame and runs the chain; the frame to deliver is in
// Current (unchanged when no frame was read or the read faulted). StepFailed tells a failure.
void GFileStepFrames(GFileState* g, const GFileFilters* filters);
// The list kind's reader over its entries.
extern const GFileReaderOps kGFileListReader;
// Opens an entry of a list the way the list open does, one list level deeper; reopened: the
// list's open has opened it before (the entries as their frames are read).
GFile* GFileOpenEntry(GFileState* list, const ListEntry* entry, bool reopened);
// Releases everything the handle holds (the readers by their Close) and the handle.
void GFileRelease(GFileState* g);

#endif
