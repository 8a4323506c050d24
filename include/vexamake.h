// The exported functions of vexamake, the compressor library: frames and sound in, a Vexa file
// out. Plain C, stdcall on Windows, exported by plain name.
//
// A program calls VexaMake once, VexaMakePutVideo once per frame in display order (the sound of
// each track comes through the track's PCM callback), VexaMakeFlush whenever it wants the file
// on disk to be complete so far (from any thread), and VexaMakeClose once, which frees the
// handle. The file is written as "<name>.tmp" and takes the name at close in one step.
#ifndef VEXAMAKE_H
#define VEXAMAKE_H

#include "qor_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The leading fields of a compressor handle: callers read them through the handle or the
// source argument of the callbacks.
typedef struct VexaMakeState {
  u32 Error;           // 1 once an encoding failure or a write error ended the compression
  u32 FramesDeclared;
  u32 FramesWritten;
  u32 BytesWritten;    // low 32 bits of the file size, after each frame
  s32 ProgressFrame;   // frame of the current progress report, -1 for a frame's sub-steps
} VexaMakeState;

typedef VexaMakeState* VexaMakeHandle;

// Levels of the status callback.
enum { VEXAMAKE_PROGRESS = 1, VEXAMAKE_ERROR = 2 };

// Progress (level 1; a non-zero answer cancels the compression) and errors (level 2). source is
// the handle (null when the handle could not be allocated).
typedef s32(QORAPI* VexaMakeStatusCallback)(s32 level, void* source, const char* text);

// Fills buffer with up to `bytes` bytes of the track's 16-bit PCM (interleaved when stereo,
// whatever the track's bits per sample) and returns how many it delivered.
typedef u32(QORAPI* VexaMakePcmCallback)(void* source, void* userData, void* buffer, u32 bytes);

// One audio track.
typedef struct VexaMakeAudioTrack {
  u32 TrackId;
  u32 SampleRate;     // Hz
  u32 BitsPerSample;  // 16 or 8 (what the player outputs; the callback always gives 16-bit)
  u32 Channels;       // 1 or 2
  u32 Level;          // below 100: cosine-coded; 100 or more: Fourier-coded; modulo 100 the quality
  void* UserData;     // passed back to the callback
  VexaMakePcmCallback Callback;
} VexaMakeAudioTrack;

// options: modulo 100 the scale mode the file asks for (0-7), (options / 100) % 10 non-zero for
// grayscale, options / 1000 non-zero for an alpha plane. keyInterval 0: key frames only when
// asked. batch: frames looked ahead for the bit allocation (2..64). Null on failure.
VexaMakeHandle QORAPI VexaMake(const char* name, s32 pitch, u32 width, u32 height, u32 frames,
                               u32 keyInterval, u32 options, u32 rateNum, u32 rateDen,
                               u32 trackCount, const VexaMakeAudioTrack* tracks, s32 batch,
                               VexaMakeStatusCallback status);

// One frame of 32-bit pixels (bytes B, G, R, A), rows top to bottom, `pitch` bytes apart.
void QORAPI VexaMakePutVideo(VexaMakeHandle handle, u32 budget, u32 maximum, u32 key,
                             const void* pixels);

// Rewrites the header, track table and index and flushes the file: 1, or 0 when the file could
// not be taken within 250 ms (or a write failed).
u32 QORAPI VexaMakeFlush(VexaMakeHandle handle);

// Finishes (or with abort drops) the file and frees the handle; the file's size, or 0 when no
// file was written (an abort, a failed write or a failed encoding).
u64 QORAPI VexaMakeClose(VexaMakeHandle handle, u32 abort);

// Threads of the block analyses, 1-32 (others leave it); returns the previous count.
u32 QORAPI VexaMakeSetMaxCPUs(u32 threads);

u32 QORAPI QORTimerRead(void);

// ---- The audio mixer.

// The source of VexaMix's status and PCM callbacks.
typedef struct VexaMixStatus {
  u32 Frame;        // the frame being copied (0-based)
  u32 OutputPos;    // output position (low 32 bits)
  u32 InputSize;    // input file size (low 32 bits)
  u32 Width;
  u32 Height;
  void* FirstTrack; // the state of the first track slot a description applied to
  u32 FrameCount;
  u32 RateNum;      // the output's frame rate
  u32 RateDen;
} VexaMixStatus;

// Copies the Vexa file that starts `offset` bytes into `input` to `output` with its audio
// tracks changed by the descriptions: one with an input track's ID replaces that track (with a
// callback) or removes it (without); one with a new ID adds a track (with a callback) or is
// ignored. Video and kept audio are copied unchanged. A non-zero rateNum and rateDen replace
// the frame rate. audioStart: 0 new audio starts with the video, s > 0 at frame s, -m after m
// milliseconds of silence. Sets each description's SampleRate to 0 once it was dealt with.
// Returns the size of the output as written, or 0 when nothing was written.
u32 QORAPI VexaMix(const char* input, const char* output, u32 offset, u32 rateNum, u32 rateDen,
                   s32 audioStart, u32 count, VexaMakeAudioTrack* tracks,
                   VexaMakeStatusCallback status);

#ifdef __cplusplus
}
#endif

#endif
