// Reading and checking the Vexa container's header and index.
#include "decoder/vexa_format.h"

#include "decoder/open_flags.h"

// Converts the 44-byte header between its bytes and VexaFileHeader, and decides whether a header
// and its index can be relied on. Parsing only copies fields, so a parsed header means nothing
// until VexaCheckHeader returns kVexaOk. VexaCheckIndex comes after that, since it relies on the
// frame counts and table sizes checked there. Both return a VexaCheck, which VexaCheckMessage
// turns into text.
char VexaVersion(const u8 magic[4]) {
  if (magic[0] != 'V' || magic[1] != 'X' || magic[2] != 'A') return 0;
  char v = char(magic[3]);
  return (v == 'f' || v == 'g' || v == 'h' || v == 'i') ? v : 0;
}

u32 VexaVersionFlags(char version) {
  // f and g store their chroma planes the other way round; f to h code colours the older way.
  if (version == 'f' || version == 'g') return kOpenOldColours | kOpenSwappedChroma;
  if (version == 'h') return kOpenOldColours;
  return 0;
}

void VexaParseHeader(const u8 b[kVexaHeaderBytes], VexaFileHeader* h) {
  for (int i = 0; i < 4; i++) h->Magic[i] = b[i];
  h->FileSizeMinus8 = ReadLe32(b + 4);
  h->FrameCount = ReadLe32(b + 8);
  h->LargestFrameSize = ReadLe32(b + 12);
  h->IndexFrameCount = ReadLe32(b + 16);
  h->Width = ReadLe32(b + 20);
  h->Height = ReadLe32(b + 24);
  h->FrameRateNum = ReadLe32(b + 28);
  h->FrameRateDen = ReadLe32(b + 32);
  h->VideoFlags = ReadLe32(b + 36);
  h->AudioTrackCount = ReadLe32(b + 40);
}

// Must keep the same offsets as VexaParseHeader, so that a header survives the round trip
// unchanged.
void VexaFormatHeader(const VexaFileHeader& h, u8 b[kVexaHeaderBytes]) {
  for (int i = 0; i < 4; i++) b[i] = h.Magic[i];
  WriteLe32(b + 4, h.FileSizeMinus8);
  WriteLe32(b + 8, h.FrameCount);
  WriteLe32(b + 12, h.LargestFrameSize);
  WriteLe32(b + 16, h.IndexFrameCount);
  WriteLe32(b + 20, h.Width);
  WriteLe32(b + 24, h.Height);
  WriteLe32(b + 28, h.FrameRateNum);
  WriteLe32(b + 32, h.FrameRateDen);
  WriteLe32(b + 36, h.VideoFlags);
  WriteLe32(b + 40, h.AudioTrackCount);
}

VexaCheck VexaCheckHeader(const VexaFileHeader& h, u64 fileBytes) {
  if (!VexaVersion(h.Magic)) return kVexaNotVexa;
  if (h.FrameCount == 0) return kVexaNoFrames;
  // The excluded maximum would make the entry count, IndexFrameCount + 1, wrap to 0 in 32 bits.
  if (h.IndexFrameCount < h.FrameCount || h.IndexFrameCount == 0xFFFFFFFFu) return kVexaBadHeader;
  // Both limits count: 32768 x 8192 just fits the area, 32768 x 32768 does not.
  if (h.Width == 0 || h.Height == 0 || h.Width > kVexaMaxSide || h.Height > kVexaMaxSide ||
      u64(h.Width) * h.Height > kVexaMaxArea)
    return kVexaBadHeader;
  if (h.FrameRateNum == 0 || h.FrameRateDen == 0) return kVexaBadHeader;
  // The division drops the fraction, so 20001 / 2 gives 10000 and passes.
  if (h.FrameRateNum / h.FrameRateDen > kVexaMaxFramesPerSecond) return kVexaBadHeader;
  if (h.AudioTrackCount > kVexaMaxTracks) return kVexaBadHeader;
  u64 declared = u64(h.FileSizeMinus8) + 8;
  // With 2 tracks and 10 index frames the tables end at 44 + 24 + 44 = 112.
  if (VexaTablesEnd(h) > declared) return kVexaBadHeader;
  if (fileBytes && VexaTablesEnd(h) > fileBytes) return kVexaBadHeader;
  return kVexaOk;
}

VexaCheck VexaCheckIndex(const VexaFileHeader& h, const u32* index, u64 fileBytes) {
  u64 fileSize = u64(h.FileSizeMinus8) + 8;
  if (fileBytes && fileBytes < fileSize) fileSize = fileBytes;
  u64 tablesEnd = VexaTablesEnd(h);
  u32 previous = IndexOffset(index[0]);
  if (previous < tablesEnd || previous > fileSize) return kVexaBadHeader;
  // Entry FrameCount is the end of the last packet, so index must hold FrameCount + 1 entries.
  for (u32 k = 1; k <= h.FrameCount; k++) {
    u32 offset = IndexOffset(index[k]);
    // Testing the order first keeps the unsigned subtraction below from wrapping; equal offsets,
    // an empty packet, pass.
    if (offset < previous || offset > fileSize) return kVexaBadHeader;
    if (offset - previous > h.LargestFrameSize) return kVexaBadHeader;
    previous = offset;
  }
  return kVexaOk;
}

const char* VexaCheckMessage(VexaCheck c) {
  switch (c) {
    case kVexaNotVexa: return "Not a Vexa file.";
    case kVexaNoFrames: return "The file doesn't contain any compressed frames yet.";
    case kVexaBadHeader: return "Error reading Vexa header.";
    default: return "";
  }
}
