// The open-movie handle of the decoder core and the calls that open and close it.
#ifndef DECODER_MOVIE_H
#define DECODER_MOVIE_H

#include "decoder/open_flags.h"
#include "decoder/planes.h"
#include "decoder/reader.h"
#include "decoder/service.h"
#include "decoder/vexa_format.h"
#include "qor_types.h"

struct SoundBackEnd;

const u32 kMaxPresetTracks = 8;
const u32 kTimingRings = 7;
const u32 kBundleCount = 9;
const u32 kMaxDirtyRects = 8;

// Process-wide one-shot settings a caller stores before MovieOpen; each is used only with its
// flag and reset by the open.
struct MoviePreOpenSettings {
  u32 RateNum;  // 0xFFFFFFFF: none
  u32 RateDen;
  u32 ReadBufferSize;  // 0xFFFFFFFF: none
  u32 ReadSpeed;       // bytes per second, 0xFFFFFFFF: none
  u32 TrackCount;
  u32 TrackIds[kMaxPresetTracks];
};
extern MoviePreOpenSettings g_movieSettings;

struct DirtyRect {
  s32 X, Y, Width, Height;
};

struct Movie {
  u32 Width, Height;  // display size
  u32 FrameCount;
  u32 CurrentFrame;  // 1-based frame whose packet is loaded
  u32 LastFrame;
  u32 RateNum, RateDen;
  u32 ReadFailed;
  u32 OpenFlags;
  u32 VideoFlags;
  u32 FileSizeMinus8;
  DirtyRect DirtyRects[kMaxDirtyRects];
  s32 DirtyRectCount;  // -1: not computed for the current frame
  PlaneBuffers* Planes;
  u8* ChangedBlocks;
  u32 BlocksPerRow;
  u32 BlockCount;
  u32 LargestFrameSize;
  u32 IndexFrameCount;
  u32 AudioTrackCount;
  u32 PeakSecondBytes;
  u32 PeakSecondFirstFrame;
  u32 Paused;
  u8* FrameData;
  u8* PreloadImage;
  const u32* FrameIndex;
  ReaderBackEnd Reader;
  ServiceClient IoClient;
  u8* ReadBuffer;
  u32 ReadBufferSize;
  u32 FileWidth, FileHeight;
  u32* PlayingTracks;
  const u32* MaxDecodedBytes;
  const u32* TrackFormats;
  const u32* TrackIds;
  u32 FramesPlayed;
  u32 PlayStart, DecodeStart, BlitStart, ClockStart, ClockBaseFrame, LateLimit;
  u32 TimedFrameStart, SlowestMs, SlowestFrame, SecondSlowestMs, SecondSlowestFrame;
  u32 SoundOn, VideoOn;
  u32 TotalMemory;
  u32 VideoMs, AudioMs, BlitMs, OpenTimeMs;
  u32 FileRateNum, FileRateDen, FramesPerSecond;
  u32 TimingIndex;
  u32* TimingRings[kTimingRings];
  u32 LastCopyFlags;
  u32 DecodedFrame;
  u32 LoopTime, RestartSound;
  u32 DecodeCount, ChangedThreshold;
  u32 PlayingTrackCount, SoundSkips;
  SoundBackEnd* SoundTracks;
  u32 KeepChangedBlocks, CopySkipped, SkippedBlits;
  u8* BundleBuffers[kBundleCount];
  u32 ConsecutiveSkips;
  s32 LagOffset, LagStep;
  u32 PausedElapsed;
  u32 LastIoPass, LastSoundPass;
  ServiceClient SoundClient;
  u32 AllKeyFrames;
  void* CopyScratch;  // the copy's conversion scratch, freed at close
};

// Opens a movie from a file name, an open Win32 file handle (kOpenFileHandle) or a complete
// file image in memory (kOpenImage); null on failure with MovieLastError set.
Movie* MovieOpen(const void* source, u32 openFlags);
// As MovieOpen from memory, with the image's length known: the image is validated against it.
Movie* MovieOpenImage(const void* image, size_t length, u32 openFlags);
void MovieClose(Movie* movie);

// The process-wide last-error text (256 bytes).
const char* MovieLastError();
void MovieSetError(const char* text);

// The text a movie leaves in MovieLastError when a read of its file failed after the open.
extern const char kMovieReadError[];

// Largest byte count of k consecutive frames, where its window starts and whether every frame
// is a key frame.
u32 MovieMaxWindowBytes(const u32* index, u32 frameCount, u32 k, u32* firstFrame, u32* allKey);

#endif
