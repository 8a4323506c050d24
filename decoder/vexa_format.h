// The Vexa container: a 44-byte header, the audio track table and the frame index, then one
// packet per frame. All numbers are little-endian u32. Shared by the reader and the writer.
#ifndef DECODER_VEXA_FORMAT_H
#define DECODER_VEXA_FORMAT_H

#include "decoder/scale_mode.h"
#include "qor_types.h"

const u32 kVexaHeaderBytes = 44;

// VexaVideoFlags.
enum : u32 {
  kVideoGray = 0x20000,
  kVideoAlpha = 0x100000,
  kVideoScaleShift = kScaleModeShift,  // the ScaleMode the file asks for (0 none)
  kVideoScaleMask = kScaleModeMask,
};

// AudioTrackFormat.
enum : u32 {
  kTrackRateMask = 0xFFFF,
  kTrackDct = 0x10000000,
  kTrackStereo = 0x20000000,
  kTrack16Bit = 0x40000000,
  kTrackFft = 0x80000000,
};

// Frame index entries: the packet offset with bit 0 set for a key frame.
const u32 kIndexKeyFrame = 1;
inline u32 IndexOffset(u32 entry) { return entry & ~kIndexKeyFrame; }

// Limits a readable file must keep; anything larger is taken for a damaged header.
const u32 kVexaMaxSide = 32768;
const u64 kVexaMaxArea = u64(1) << 28;
const u32 kVexaMaxTracks = 4096;
const u32 kVexaMaxFramesPerSecond = 10000;

struct VexaFileHeader {
  u8 Magic[4];  // "VXA" and the version letter f, g, h or i
  u32 FileSizeMinus8;
  u32 FrameCount;  // 0: still being written
  u32 LargestFrameSize;
  u32 IndexFrameCount;
  u32 Width;
  u32 Height;
  u32 FrameRateNum;
  u32 FrameRateDen;
  u32 VideoFlags;
  u32 AudioTrackCount;
};

// The version letter, or 0 when the magic is not a Vexa magic.
char VexaVersion(const u8 magic[4]);
// OpenFlags bits the version adds (kOpenOldColours for f, g and h, with kOpenSwappedChroma for
// f and g; nothing for i).
u32 VexaVersionFlags(char version);

inline u32 ReadLe32(const u8* p) {
  return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
inline void WriteLe32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}

void VexaParseHeader(const u8 bytes[kVexaHeaderBytes], VexaFileHeader* h);
void VexaFormatHeader(const VexaFileHeader& h, u8 bytes[kVexaHeaderBytes]);

// Offset of the frame index and the bytes of track table and index together.
inline u64 VexaIndexOffset(u32 trackCount) { return kVexaHeaderBytes + 12ull * trackCount; }
inline u64 VexaTablesEnd(const VexaFileHeader& h) {
  return VexaIndexOffset(h.AudioTrackCount) + 4ull * (u64(h.IndexFrameCount) + 1);
}

enum VexaCheck {
  kVexaOk = 0,
  kVexaNotVexa,     // "Not a Vexa file."
  kVexaNoFrames,    // "The file doesn't contain any compressed frames yet."
  kVexaBadHeader,   // "Error reading Vexa header."
};

// Checks the header fields an open relies on before anything is sized from them.
// fileBytes is the size of the Vexa data when known (0: unknown).
VexaCheck VexaCheckHeader(const VexaFileHeader& h, u64 fileBytes);
// Checks the index entries 0..FrameCount against the header: increasing, inside the file the
// header declares and inside the fileBytes there really are (0: unknown), and no packet larger
// than LargestFrameSize.
VexaCheck VexaCheckIndex(const VexaFileHeader& h, const u32* index, u64 fileBytes);
// The message an open leaves for a check result.
const char* VexaCheckMessage(VexaCheck c);

#endif
