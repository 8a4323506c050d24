// The plane and frame drivers: a plane's code tables, then each block row's refill and scan;
// a frame's planes in the packet's order.
#include "decoder/video_decoder.h"

#include "decoder/bitreader.h"
#include "decoder/mmx_check.h"
#include "decoder/open_flags.h"
#include "decoder/vexa_format.h"
#include "decoder/video_blocks.h"
#include "decoder/video_bundles.h"
#include "decoder/video_rows.h"

// Works one block row at a time: the refill tops up the bundles, then the row scan consumes them.
// Once either step stops, the rows below are not drawn.
const u8* VideoDecPlane(const VideoPlaneJob& job, u32* counter, u32* overrun) {
  const u8* start = job.Start;
  const u8* end = job.End;
  const u32 width = job.Width & ~7u;
  const u32 height = job.Height & ~7u;
  PlaneState st;
  VideoDecStartPlane(&st, start, end, job.Bundles, width, job.OpenFlags);
  const u32 mapShift = VideoDecMapShift(job.PlaneKind);
  const PlaneGeometry g{job.Dst, job.Ref ? job.Ref : job.Dst, width,           height,
                        job.Pitch, job.ChangedMap,            job.BlocksPerRow, mapShift};
  u32 stopped = 0;
  u32 unused = 0;
  if (!counter) counter = &unused;
  for (u32 y = 0; y < height && !stopped; y += 8) {
    VideoDecRefillBundles(&st);
    // The overrun test comes first, so a row whose refill ran past the stream is never scanned.
    stopped = BitsOverrun(&st.Reader) || !VideoDecRow(st, g, y, counter);
  }
  // The scan of the last row can overrun too, with no further pass of the loop to notice it.
  if (BitsOverrun(&st.Reader)) stopped = 1;
  if (overrun) *overrun = stopped;
  const size_t next = BitsWordEnd(&st.Reader);
  // An end at or before start gives length 0, so the result is start itself.
  const size_t length = end > start ? size_t(end - start) : 0;
  return start + (next < length ? next : length);
}

u32 VideoDecFrame(PlaneBuffers* planes, u32 openFlags, u8* changedMap, u32 blocksPerRow,
                  const u8* packet, size_t packetBytes,
                  u8* const bundles[kBundleKindCount], u32 videoFlags) {
  // Taken before CurrentSet flips. With two sets, ref is the previous frame; with one, ref and cur
  // are the same set and planes decode in place.
  const PlaneSet* ref = &planes->Sets[planes->CurrentSet & 1];
  if (planes->SetCount == 2) planes->CurrentSet = (planes->CurrentSet & 1) ^ 1;
  PlaneSet* cur = &planes->Sets[planes->CurrentSet & 1];
  const u32 useMmx = MmxCheck(openFlags);

  // Positions are offsets into the packet, never past its end.
  const size_t size = packet ? packetBytes : 0;
  const u8* end = packet + size;
  // A length word at `word`: where its plane ends.
  auto after = [&](size_t word) -> size_t {
    if (size - word < 4) return size;
    const u8* w = packet + word;
    const u32 length = u32(w[0]) | (u32(w[1]) << 8) | (u32(w[2]) << 16) | (u32(w[3]) << 24);
    // The length counts from its own word: a word at 0 holding 100 puts the next plane at 100.
    // Comparing with the bytes left keeps the sum within the packet.
    return length <= size - word ? word + length : size;
  };
  auto skipWord = [&](size_t at) -> size_t { return size - at >= 4 ? at + 4 : size; };
  auto decode = [&](u32 index, u32 kind, size_t from, u32* counter) -> size_t {
    Plane& dst = cur->Planes[index];
    const Plane& prev = ref->Planes[index];
    if (!dst.Present || !dst.Data) return from;
    const bool luma = kind == kPlaneKindLuma;
    VideoPlaneJob job;
    job.Start = packet + from;
    job.End = end;
    job.Dst = dst.Data;
    job.Ref = prev.Data ? prev.Data : dst.Data;
    job.Width = luma ? planes->LumaWidth : planes->ChromaWidth;
    job.Height = luma ? planes->LumaHeight : planes->ChromaHeight;
    job.Pitch = dst.Pitch;
    job.ChangedMap = changedMap;
    job.BlocksPerRow = blocksPerRow;
    job.PlaneKind = kind;
    job.Bundles = bundles;
    job.OpenFlags = openFlags;
    const u8* next = VideoDecPlane(job, counter);
    return size_t(next - packet);
  };

  size_t at = 0;
  u32 counter = 0;
  if (videoFlags & kVideoAlpha) {
    // The end that decode returns is dropped; the length word alone moves past alpha, whether or
    // not it was decoded.
    if (openFlags & kOpenAlpha) decode(kPlaneAlpha, kPlaneKindLuma, skipWord(at), &counter);
    at = after(at);
  }
  const bool hasLumaLength = !(openFlags & kOpenOldColours);
  const size_t lumaWord = at;
  if (hasLumaLength) at = skipWord(at);
  counter = 0;
  at = decode(kPlaneY, kPlaneKindLuma, at, &counter);
  const u32 lumaCounter = counter;
  // Without a length word, chroma starts where the Y decode ended.
  if (hasLumaLength) at = after(lumaWord);
  if (openFlags & kOpenGray) {
    MmxLeaveState(useMmx);
    // Four 8x8 luma blocks make a 16x16 area, so 40 skipped blocks count as 10.
    return lumaCounter / 4;
  }
  at = decode(kPlaneChroma1, kPlaneKindChroma, at, &counter);
  // Only the last plane's count is kept, taken after the others have marked the map. A chroma
  // block already covers a 16x16 area, so nothing is divided.
  counter = 0;
  decode(kPlaneChroma2, kPlaneKindChroma, at, &counter);
  MmxLeaveState(useMmx);
  return counter;
}
