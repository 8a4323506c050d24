// The Plimmer file reader: opens a movie from a file name, an open file handle or a memory image,
// keeps one frame at a time (read through a small read-ahead ring, or from all frame data held in
// memory), splits each frame record into its palette chunk, audio chunks and video bits, applies
// palette changes, and hands the video to the frame decoder and the audio to the audio decoders.
//
// Callers: PlimOpen; PlimSetOutputBuffer once; per frame PlimDecodeFrame and/or
// PlimReadTrackAudio, reading NewPalette and Palette, then PlimAdvanceFrame. To rewind (when the
// current frame is not 0 and ReadError is 0): CurrentFrame = 0, PlimSeekCurrentFrame,
// PlimUnpackFrame. Then PlimClose. Frames run 0 ... last, then with a ring frame the ring frame
// and 1, 2 ...; without one 0, 1 ... again (the palette first black).
//
// Every size in the file is checked against the real input before it is used: a file or frame
// that is cut short sets ReadError (the movie then only counts frames); a frame record whose
// chunks do not fit it shows no video and no sound.
#ifndef PLIMMER_PLIM_READER_H
#define PLIMMER_PLIM_READER_H

#include <stddef.h>

#include "plimmer/plim_file.h"
#include "plimmer/plim_format.h"
#include "plimmer/plim_trees.h"
#include "plimmer/plim_video.h"
#include "qor_types.h"

struct AudioDecoder;

// The read-ahead ring: file data ahead of what the reader has consumed. Data lies in
// [ReadPos, WritePos), or once the writing has wrapped in [ReadPos, WrapPoint) and [0, WritePos).
struct PlimRing {
  u8* Start;  // Size bytes and 4096 spare
  u32 WrapPoint;  // kPlimRingUnwrapped while the data does not wrap
  u32 ReadPos;
  u32 WritePos;
  u32 Held;
  u32 Size;
  u64 DataPosition;  // file offset of the next byte the reader consumes
};
const u32 kPlimRingUnwrapped = 0xFFFFFFFFu;

struct PlimMovie {
  PlimFileHeader Header;  // Height doubled when the output is Y-interlaced or Y-doubled
  u32 NewPalette;  // 1 when the current frame's palette chunk has just changed the palette
  u8 Palette[3 * kPlimPaletteColours];  // red, green, blue; 8 bits each
  u32 CurrentFrame;      // from 0; callers set it to 0 to rewind
  u32 CurrentFrameSize;  // bytes
  u32 BytesBeforeVideo;  // in the current frame
  u32 Flags;  // the PlimOpenFlags given, no track bits, the effective Y mode, 0x200 held in memory
  u32 OutputX, OutputY;
  u32 LargestFrame;        // the largest size entry
  u32 LargestSecond;       // the largest sum of one second of size entries
  u32 LargestSecondStart;  // the frame that window starts at, plus 1
  u32 ReadError;           // a read came back short
  // Pointer-sized from here on.
  PlimFile File;  // Ops null once all frame data is in memory
  PlimTreeBlock* Trees;
  PlimOutputDesc* Output;
  u16* ColourTable;  // the descriptor's 16-bit colour table
  u8* IoBuffer;      // the current frame's bytes, or all frame data (null for a memory image)
  const u8* FrameData;
  u32* SizeTable;
  u8* TypeTable;
  const u8* PaletteChunk;  // of the current frame, null where absent
  const u8* AudioChunks[kPlimTrackCount];
  const u8* Video;
  AudioDecoder* TrackDecoders[kPlimTrackCount];  // transform-coded tracks, made on first use
  PlimRing Ring;
  u64 FirstFrameOffset;  // file offset of frame 0's data
  u64 FrameOffset;       // of the current frame's data within all frame data
  u64 DataBytes;         // frame data held in memory
  u32 IoBufferSize;
  u32 OutputSize;
  u32 Palette16Pending;
  s32 LastPaletteFrame;  // the frame whose palette was last decoded; -1 at first
  s32 LoadedFrame;       // the frame whose bytes FrameData holds; -1 none
  u32 VideoLength;
  u32 AudioChunkSizes[kPlimTrackCount];
  u32 VideoDecoded;
  u32 FrameDuration;  // 1/100000 s
  u32 TableEntries;   // frame count, plus 1 with a ring frame
  u32 SimulatedRate;  // bytes per second, 0 = none
  u32 OwnsFile;
  u32 CallerMemory;
  // Statistics, for those who want them.
  u64 BytesRead;
  u32 ReadMilliseconds;
  u32 FramesDecoded;
  PlimMemoryFile Image;  // a memory image read as a file at open
};

// The movie with frame 0 unpacked, or null. The source is a file name; with kPlimOpenHandle an
// open file handle positioned at the movie's first byte (the caller keeps it); with
// kPlimOpenImage a memory image of the whole file, whose size in bytes is then the third
// argument. Otherwise bufferSize is the read-ahead ring's size (-1: automatic; the ring is at
// least 8192 bytes). With kPlimOpenCallerMemory the source is memory of sizeof(PlimMovie) that
// becomes the movie: it begins with the name, or holds the handle (or the image's address) in
// its first pointer-sized word. The track-playback bits are ignored.
PlimMovie* PlimOpen(void* source, u32 flags, s32 bufferSize);
// The same for a memory image of `size` bytes.
PlimMovie* PlimOpenImage(const void* image, size_t size, u32 flags);
// The same over a file of the file layer, read from its current position; the movie closes the
// file at the end when ownsFile is set.
PlimMovie* PlimOpenFile(PlimFile file, bool ownsFile, u32 flags, s32 bufferSize);
void PlimClose(PlimMovie* m);
// Why the last open in the process failed, as its debug line says it ("" after one that worked).
const char* PlimOpenError();

// Reads the current frame (frame 0: the palette first turns black) and positions the reader there.
void PlimSeekCurrentFrame(PlimMovie* m);
// Splits the current frame into its pieces and applies its palette chunk; wraps past the end.
void PlimUnpackFrame(PlimMovie* m);
// Decodes the current frame's video into the output buffer; returns 0.
u32 PlimDecodeFrame(PlimMovie* m);
// Makes the next frame current: reads and unpacks it.
void PlimAdvanceFrame(PlimMovie* m);

// Describes the output buffer: frames are drawn at x, y of a buffer of bufferHeight rows of
// pitch bytes, top row first unless formatFlags bit 0 asks for a bottom-up buffer. 16-bit
// colours when formatFlags bit 31 is set (5-6-5 with bit 30, else 5-5-5), else 8-bit indices.
// A null buffer frees the description. Returns 1 when the picture fits the buffer, else 0 (and
// frames are not drawn).
u32 PlimSetOutputBuffer(PlimMovie* m, u32 x, u32 y, s32 pitch, u32 bufferHeight, void* buffer, u32 formatFlags);
const u32 kPlimOutputBottomUp = 1;
const u32 kPlimOutput565 = 1u << 30;
const u32 kPlimOutput16 = 1u << 31;

// The current frame's audio of track k (trackBit = kPlimOpenTrack0 << k) as PCM into dest, at
// most capacity bytes; returns the bytes written (0 without a chunk of that track, or when the
// track's format word is 0: no track).
u32 PlimReadTrackAudio(u32 trackBit, PlimMovie* m, void* dest, u32 capacity);
// The bytes of PCM the current frame's chunk of that track holds, as PlimReadTrackAudio gives
// them with room enough (a transform-coded chunk may deliver fewer when its blocks end early).
u32 PlimTrackAudioBytes(u32 trackBit, const PlimMovie* m);

#endif
