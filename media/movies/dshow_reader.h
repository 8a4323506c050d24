// The DirectShow reader: frames by index as uncompressed RGB and sound as PCM from anything the
// platform's DirectShow can decode, through a graph from the file's source filter to a
// MediaReaderFilter that runs without a clock, so samples flow as fast as they are asked for.
// Internal to qorutil (the graphics and sound inputs call it); all calls come from the tool's
// thread, and a null record is ignored.
#ifndef MEDIA_MOVIES_DSHOW_READER_H
#define MEDIA_MOVIES_DSHOW_READER_H

#include "qor_types.h"
#include "qorutil.h"

struct DShowReader;

struct DShowVideo {
  u32 NextFrame;
  u32 Width;
  u32 Height;
  u32 Stride;  // bytes per row of Frame, set by each read
  u32 Bits;
  u32 FrameCount;
  FrameRatePair Rate;
  u32 Statistic;  // never filled
  u64 FileSize;
  u32 HasSound;
  u32 Alpha;  // 32-bit with alpha
  u8* Colours;  // 256 RGBQUAD entries
  u8* Frame;    // bottom-up rows
  DShowReader* Reader;
};

struct DShowAudio {
  u32 SamplesPerSecond;
  u32 BitsPerSample;
  u32 Channels;
  u32 TotalBytes;  // whole sample frames
  DShowReader* Reader;
};

DShowVideo* DShowReaderOpenVideo(const char* name);
// 1 when a sample was taken, else 0; the frame for NextFrame is in the record either way and
// NextFrame advances.
u32 DShowReaderReadFrame(DShowVideo* video);
void DShowReaderCloseVideo(DShowVideo* video);

DShowAudio* DShowReaderOpenAudio(const char* name);
// Delivers min(bytes, the bytes left) bytes: PCM, then zeros after the stream's end.
u32 DShowReaderReadAudio(DShowAudio* audio, void* buffer, u32 bytes);
void DShowReaderRewindAudio(DShowAudio* audio);
void DShowReaderCloseAudio(DShowAudio* audio);

// Failing COM results inside the reader; every entry point catches it.
class HRChecker {
 public:
  explicit HRChecker(long result) : Result(result), Text(nullptr), Detail(nullptr) {}
  HRChecker(HRChecker&& other) noexcept;
  HRChecker(const HRChecker&) = delete;
  HRChecker& operator=(const HRChecker&) = delete;
  ~HRChecker();
  long Result;
  char* Text;    // owned; empty when thrown by the reader
  char* Detail;  // owned
};

// The reader of an open record, for tests: what it last asked of the stream.
struct DShowReaderProbe {
  s64 LastRequest;  // 100 ns units
  s64 Duration;
  bool SeekByTime;
};
bool DShowReaderInspect(const DShowVideo* video, DShowReaderProbe* probe);

// Each open builds and starts its graph on a thread of its own and is refused when that takes
// longer than a limit of a few seconds; the thread then closes what it built when the platform
// lets it go. For tests: the limit (0 restores the usual one; the previous is returned), a call
// the open's thread makes before it builds the graph (null: none), and the opens given up
// whose threads have not finished. All three are process-wide.
u32 DShowReaderSetOpenLimit(u32 ms);
void DShowReaderSetOpenHook(void (*hook)());
u32 DShowReaderOpensLeftRunning();
// FLIC animations and PNG and JPEG stills are refused without asking the platform
// (DShowLeftToOwnReaders). For tests: whether they go to the platform all the same.
void DShowReaderAskPlatformForAll(bool all);

#endif
