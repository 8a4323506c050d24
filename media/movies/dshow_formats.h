// What the DirectShow reader takes from the formats of its connections, read from the raw
// format blocks by offset and never past their size: the picture of a VIDEOINFOHEADER (with
// its colour table), the sound of a WAVEFORMATEX, the frame rate of an MPEG sequence header,
// and the times and byte counts the reader derives from them.
#ifndef MEDIA_MOVIES_DSHOW_FORMATS_H
#define MEDIA_MOVIES_DSHOW_FORMATS_H

#include "qor_types.h"
#include "qorutil.h"

struct DShowVideoFormat {
  u32 Width;
  u32 Height;    // rows, whatever the sign in the header
  bool TopDown;  // the header's height was negative: the first row is the top one
  u32 Bits;
  u32 Stride;    // bytes per row as the samples hold them
  bool Alpha;    // 32-bit with alpha
  s64 AvgTimePerFrame;
  u8 Colours[1024];  // 256 entries of blue, green, red, 0
};

// Bytes of a VIDEOINFOHEADER before its BITMAPINFOHEADER, and of the BITMAPINFOHEADER.
constexpr u32 kVideoInfoHeaderBytes = 88;
// False when the block is shorter than the header, or the picture is empty, has an unknown
// depth, or does not fit 2 GB.
bool DShowParseVideoInfo(const u8* format, u32 bytes, bool alphaSubtype, DShowVideoFormat* out);

struct DShowAudioFormat {
  u32 Rate;
  u32 Bits;
  u32 Channels;
};
bool DShowParseWaveFormat(const u8* format, u32 bytes, DShowAudioFormat* out);

// The rate of an MPEG frame_rate_code (1-8); false for the others.
bool DShowMpegFrameRate(u32 code, u32* num, u32* den);
// The frame rate of the sequence header in an MPEG-1 (MPEG1VIDEOINFO) or MPEG-2
// (MPEG2VIDEOINFO) format block: true when the block holds a header, with 0/0 for a code the
// table does not list; false when there is no header.
bool DShowMpegFormatRate(const u8* format, u32 bytes, bool mpeg2, u32* num, u32* den);

// The frame rate of a video connection: the MPEG header's when one was found upstream (a
// header with an unlisted code gives the fallback), else one frame per AvgTimePerFrame,
// reduced; 30000/1001 when a part is 0 or does not fit.
FrameRatePair DShowChooseRate(bool mpegHeader, u32 headerNum, u32 headerDen, s64 avgTimePerFrame);
// Frames of a stream that does not count them: duration x rate rounded to the nearest, at
// least 1.
u32 DShowFramesOfDuration(s64 duration, FrameRatePair rate);

// The time of frame `index` in 100 ns units: the later of index / rate and
// index x duration / frames, each rounded.
s64 DShowFrameTime(u32 index, u32 rateNum, u32 rateDen, s64 duration, u32 frames);
// Bytes of a file's start that DShowLeftToOwnReaders looks at.
constexpr u32 kDShowHeadBytes = 8;
// Whether a file's first bytes (as many as there are, up to kDShowHeadBytes) show a FLIC
// animation or a PNG or JPEG still. The platform delivers no frames for these stills, and its
// graph building never comes back on FLIC files and on many damaged stills; the project's own
// readers read all three.
bool DShowLeftToOwnReaders(const u8* head, u32 bytes);

// The PCM bytes of a duration (100 ns units): its sample frames, rounded to the nearest, at
// most 4 GB.
u32 DShowAudioTotal(s64 duration, const DShowAudioFormat& format);

#endif
