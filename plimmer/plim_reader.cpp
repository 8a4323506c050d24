/*
 * Opens a movie from a file or a memory image and steps through its frames. Opening reads header,
 * tables and trees in file order, then either holds all frame data in memory or sets up a
 * read-ahead ring; a null File.Ops marks the in-memory case from then on. For each frame,
 * LoadCurrentFrame makes the bytes available, SplitFrame sets pointers into them, and the video
 * and audio calls read through those pointers, so with a ring they last only until the next load.
 * ReadError, once set, stays set for the life of the movie and stops loading, splitting and
 * decoding.
 */
#include "plimmer/plim_reader.h"

#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/timer.h"
#include "plimmer/plim_audio.h"
#include "plimmer/plim_render.h"

#if defined(_WIN32) && defined(__i386__)
// Programs that hand the reader their own memory for the movie rely on this layout.
static_assert(offsetof(PlimMovie, NewPalette) == 104, "PlimMovie layout");
static_assert(offsetof(PlimMovie, Palette) == 108, "PlimMovie layout");
static_assert(offsetof(PlimMovie, CurrentFrame) == 876, "PlimMovie layout");
static_assert(offsetof(PlimMovie, Flags) == 888, "PlimMovie layout");
static_assert(offsetof(PlimMovie, ReadError) == 912, "PlimMovie layout");
static_assert(offsetof(PlimMovie, File) == 916, "PlimMovie layout");
#endif

namespace {

const u32 kBlock = 4096;          // file reads start on multiples of this
const u32 kLargestDirectRead = 16384;
// Must be at least kBlock: FillRing may start a whole block at any position up to the ring's Size.
const u32 kRingSpare = 4096;
const u32 kMinRing = 8192;
const u32 kAutoRingFloor = 12288;
const u32 kFrameSlack = 8;        // readable bytes behind a frame
const u32 kAllocLimit = 0xF0000000u;
const u32 kUnitsPerSecond = 100000;  // frame durations are in 1/100000 s

// ---- Debug lines, and the reason the last open failed.
char g_openError[64] = "";

void OpenFailed(const char* reason) {
  // The reason is kept even with debug output off, because PlimOpenError returns it. A later
  // failure overwrites an earlier one, and text beyond 63 characters is cut.
  snprintf(g_openError, sizeof g_openError, "%s", reason);
  if (!PlimPlatformDebugOn()) return;
  PlimPlatformDebugWrite(reason);
  PlimPlatformDebugWrite("\r\n");
}

void DebugNumber(const char* prefix, const void* value) {
  if (!PlimPlatformDebugOn()) return;
  char line[64];
  snprintf(line, sizeof line, "%s%llu\r\n", prefix, (unsigned long long)(uintptr_t)value);
  PlimPlatformDebugWrite(line);
}

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
u32 Le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

bool InMemory(const PlimMovie* m) { return m->File.Ops == nullptr; }
u32 FrameSize(const PlimMovie* m, u32 frame) { return m->SizeTable[frame] & kPlimFrameSizeMask; }

void* AllocZeroed(u64 bytes) {
  // A request for 0 bytes counts as a failure, and the upper limit keeps the narrowing to u32
  // below from losing bits.
  if (bytes == 0 || bytes > kAllocLimit) return nullptr;
  void* p = MemAlloc(u32(bytes));
  if (p) memset(p, 0, size_t(bytes));
  return p;
}

// ---- Reading. Without a ring: straight from the file.
u32 FileRead(PlimMovie* m, void* dest, u32 bytes) {
  // All file reads pass through here, so the statistics cover the header and tables as well as the
  // frames. A short count is left for the caller to judge.
  const u32 t0 = QORTimerRead();
  const u32 got = m->File.Ops->Read(m->File.File, dest, bytes);
  m->ReadMilliseconds += QORTimerRead() - t0;
  m->BytesRead += got;
  return got;
}

bool ReadExactly(PlimMovie* m, void* dest, u32 bytes) { return FileRead(m, dest, bytes) == bytes; }

void EmptyRing(PlimRing& r) {
  // DataPosition is left alone: it must go on naming the next byte to consume, and whoever jumps
  // elsewhere sets it.
  r.ReadPos = r.WritePos = r.Held = 0;
  r.WrapPoint = kPlimRingUnwrapped;
}

// Takes up to n bytes the ring holds, the contiguous part only.
u32 TakeFromRing(PlimRing& r, u8* dest, u32 n) {
  // Once the data has wrapped, this call stops at WrapPoint, and the bytes at the ring's start
  // need a second call. Callers therefore loop until they have enough.
  const u32 end = r.WrapPoint != kPlimRingUnwrapped ? r.WrapPoint : r.WritePos;
  u32 take = end - r.ReadPos;
  if (take > n) take = n;
  // A null dest drops the bytes, which is how a seek skips forward inside the ring.
  if (dest) memcpy(dest, r.Start + r.ReadPos, take);
  r.ReadPos += take;
  r.Held -= take;
  r.DataPosition += take;
  if (r.Held == 0) {
    // An empty ring goes back to position 0, which RingRead relies on when it refills at Start.
    EmptyRing(r);
  } else if (r.ReadPos == r.WrapPoint) {
    r.ReadPos = 0;
    r.WrapPoint = kPlimRingUnwrapped;
  }
  return take;
}

// Reads n bytes of frame data through the ring: what it holds first, then whole blocks straight
// into dest, the last block or less through the ring's start. A short file read sets ReadError.
bool RingRead(PlimMovie* m, u8* dest, u32 n) {
  PlimRing& r = m->Ring;
  while (n) {
    // Held bytes come before the file's own position, which stands at DataPosition + Held, so they
    // must be used up before the file is read again.
    if (r.Held) {
      const u32 took = TakeFromRing(r, dest, n);
      dest += took;
      n -= took;
      continue;
    }
    if (n > kBlock) {
      // With an empty ring and n = 10000, 8192 bytes go straight into dest. The remaining 1808
      // come from a 4096-byte block read into the ring, which leaves 2288 bytes for the next
      // frame.
      u32 want = n & ~(kBlock - 1);
      if (want > kLargestDirectRead) want = kLargestDirectRead;
      const u32 got = FileRead(m, dest, want);
      r.DataPosition += got;
      dest += got;
      n -= got;
      if (got < want) break;
      continue;
    }
    const u32 got = FileRead(m, r.Start, kBlock);
    r.Held = r.WritePos = got;
    // A block shorter than kBlock is no error while it covers n, as happens with the last frame of
    // a file.
    if (got < n) {
      TakeFromRing(r, dest, got);
      n -= got;
      break;
    }
  }
  if (n) m->ReadError = 1;
  return n == 0;
}

// Reads ahead while frames remain and the ring has a block free; a read that ends past the
// ring's size moves the wrap point there and the writing back to the start.
void FillRing(PlimMovie* m) {
  PlimRing& r = m->Ring;
  // Held never exceeds Size, so the subtraction cannot wrap. A block free by this count also means
  // that wrapped writing stops short of ReadPos.
  while (m->CurrentFrame < m->Header.FrameCount && r.Size - r.Held >= kBlock) {
    const u32 got = FileRead(m, r.Start + r.WritePos, kBlock);
    r.Held += got;
    r.WritePos += got;
    // With Size 8192 and WritePos 8096, a block ends at 12192, inside the spare bytes. WrapPoint
    // becomes 12192 and the next block goes to position 0.
    if (r.WrapPoint == kPlimRingUnwrapped && r.WritePos > r.Size) {
      r.WrapPoint = r.WritePos;
      r.WritePos = 0;
    }
    // Running out of file is not an error while reading ahead; RingRead sets ReadError when a
    // frame really lacks bytes.
    if (got < kBlock) break;
  }
}

// Reads from the file offset up to the next block boundary into the empty ring, so that every
// later file read starts on a boundary.
void AlignRing(PlimMovie* m, u64 offset) {
  PlimRing& r = m->Ring;
  EmptyRing(r);
  r.DataPosition = offset;
  // The file must already stand at offset. For offset 5000 the remainder is 904, so 3192 bytes are
  // read and the file then stands at 8192.
  const u32 part = u32(offset % kBlock);
  if (part) r.Held = r.WritePos = FileRead(m, r.Start, kBlock - part);
}

u64 OffsetOfFrame(const PlimMovie* m, u32 frame) {
  u64 at = 0;
  // Adds up all earlier entries, so the cost grows with the frame number. PlimAdvanceFrame avoids
  // this for data in memory by adding just the size of the frame it leaves.
  for (u32 i = 0; i < frame; i++) at += FrameSize(m, i);
  return at;
}

// Makes the current frame's bytes available at FrameData (its offset already in FrameOffset
// for frame data in memory, or its bytes next in the ring).
void LoadCurrentFrame(PlimMovie* m) {
  // Cleared first, so that after any early return below PlimUnpackFrame finds no loaded frame and
  // leaves the pieces absent.
  m->LoadedFrame = -1;
  if (m->ReadError) return;
  // The bound is TableEntries rather than FrameCount, because a ring frame has its entry behind
  // the last ordinary frame.
  if (m->CurrentFrame >= m->TableEntries) {
    m->ReadError = 1;
    return;
  }
  const u32 size = FrameSize(m, m->CurrentFrame);
  m->CurrentFrameSize = size;
  if (InMemory(m)) {
    // The size is compared with what remains behind FrameOffset, so a frame that runs past the
    // data held is refused before a pointer to it is formed.
    if (m->FrameOffset > m->DataBytes || size > m->DataBytes - m->FrameOffset) {
      m->ReadError = 1;
      return;
    }
    // IoBuffer is null only for a memory image, whose frames are used in place, behind its own
    // header and tables.
    m->FrameData = (m->IoBuffer ? m->IoBuffer : m->Image.Data + m->FirstFrameOffset) + m->FrameOffset;
  } else {
    // IoBufferSize includes the slack, so the subtraction gives the largest frame the buffer was
    // made for.
    if (size > m->IoBufferSize - kFrameSlack || !RingRead(m, m->IoBuffer, size)) {
      m->ReadError = 1;
      return;
    }
    m->FrameData = m->IoBuffer;
  }
  m->LoadedFrame = s32(m->CurrentFrame);
}

void ResetTrackDecoders(PlimMovie* m) {
  for (AudioDecoder*& d : m->TrackDecoders) {
    // A decoder freed here is made again by DecodeTransformChunk at the next read of its track.
    MemFree(d);
    d = nullptr;
  }
}

// ---- Frame records.
// The palette chunk builds the new palette from the previous one, colour 0 upwards; an entry
// that would pass colour 255 (or copy from beyond it) is cut there.
void ApplyPalette(PlimMovie* m, const u8* chunk, u32 length) {
  u8 previous[sizeof m->Palette];
  // Copy codes refer to the colours as they were before this chunk, so they need a snapshot:
  // m->Palette is overwritten as the loop goes.
  memcpy(previous, m->Palette, sizeof previous);
  // Byte 0 is the chunk's length, so the codes start at byte 1.
  u32 colour = 0, at = 1;
  while (colour < kPlimPaletteColours && at < length) {
    const u32 b = chunk[at++];
    const u32 room = kPlimPaletteColours - colour;
    if (b >= kPlimPaletteKeep) {
      // The code's distance from its base, plus 1, is the count: kPlimPaletteKeep + 2 leaves three
      // colours as they were.
      const u32 n = b - kPlimPaletteKeep + 1;
      colour += n < room ? n : room;
    } else if (b >= kPlimPaletteCopy) {
      if (at >= length) break;
      const u32 from = chunk[at++];
      u32 n = b - kPlimPaletteCopy + 1;
      // Both ends are limited. A copy of 5 entries at colour 254 is cut to 2, and one that starts
      // at source colour 255 is cut to 1.
      if (n > room) n = room;
      if (n > kPlimPaletteColours - from) n = kPlimPaletteColours - from;
      memcpy(m->Palette + 3 * colour, previous + 3 * from, 3 * n);
      colour += n;
    } else {
      // The code byte is itself the red component, so two more bytes must follow.
      if (length - at < 2) break;
      u8* c = m->Palette + 3 * colour;
      c[0] = PlimWidenComponent(b);
      c[1] = PlimWidenComponent(chunk[at++]);
      c[2] = PlimWidenComponent(chunk[at++]);
      colour++;
    }
  }
}

void ClearPieces(PlimMovie* m) {
  // Must run before each split: SplitFrame returns early on a bad piece, and what it did not reach
  // has to read as absent instead of pointing at the previous frame's data.
  m->PaletteChunk = nullptr;
  m->Video = nullptr;
  m->VideoLength = 0;
  m->BytesBeforeVideo = 0;
  for (u32 k = 0; k < kPlimTrackCount; k++) {
    m->AudioChunks[k] = nullptr;
    m->AudioChunkSizes[k] = 0;
  }
}

// Splits the loaded frame; a piece that does not fit the frame leaves it and the pieces
// behind it absent.
void SplitFrame(PlimMovie* m) {
  const u8* p = m->FrameData;
  const u32 size = m->CurrentFrameSize;
  const u32 type = m->TypeTable[m->CurrentFrame];
  u32 at = 0;
  m->NewPalette = 0;
  if (type & kPlimTypePalette) {
    // The first byte gives the chunk's length in units of kPlimPaletteUnit, itself included. An
    // empty frame is tested first so that p[0] is not read.
    const u32 length = size ? p[0] * kPlimPaletteUnit : 0;
    if (length == 0 || length > size) return;
    m->PaletteChunk = p;
    ApplyPalette(m, p, length);
    // LastPaletteFrame is set by PlimDecodeFrame. A frame unpacked again after it was decoded
    // therefore does not announce its palette a second time.
    if (s32(m->CurrentFrame) != m->LastPaletteFrame) {
      m->NewPalette = 1;
      m->Palette16Pending = 1;
    }
    at = length;
  }
  for (u32 k = 0; k < kPlimTrackCount; k++) {
    if (!(type & PlimTypeTrackBit(k))) continue;
    // at never passes size, so size - at cannot wrap in this loop.
    if (size - at < kPlimChunkHeadBytes) return;
    const u32 chunk = Le32(p + at);
    // The length word counts its own bytes, so a smaller value is malformed.
    if (chunk < kPlimChunkHeadBytes || chunk > size - at) return;
    m->AudioChunks[k] = p + at;
    m->AudioChunkSizes[k] = chunk;
    at += chunk;
  }
  // What remains is video. Its length may be 0 with Video not null, whereas null means the split
  // stopped early.
  m->Video = p + at;
  m->VideoLength = size - at;
  m->BytesBeforeVideo = at;
}

// ---- Opening.
struct OpenPlan {
  u64 Available;  // bytes of the movie in its file, from its first byte
  u64 DataTotal;  // frame data as the size entries give it
  // The sum of the size entries with their flag bits left in, so it is never below DataTotal. The
  // ring's size is chosen from this one.
  u64 StoredTotal;
  u32 FramesPerSecond;
};

bool ReadHeader(PlimMovie* m, OpenPlan& plan) {
  u8 raw[kPlimHeaderBytes];
  if (!ReadExactly(m, raw, sizeof raw)) return false;
  // The header is copied as it lies, so PlimFileHeader must match the file's layout and the host's
  // byte order.
  memcpy(&m->Header, raw, sizeof raw);
  const PlimFileHeader& h = m->Header;
  if (memcmp(h.Magic, "PLM2", 4) != 0 && memcmp(h.Magic, "PLM4", 4) != 0) return false;
  if (h.Width > kPlimMaxSide || h.Height > kPlimMaxSide) return false;
  if (h.FrameCount == 0) return false;
  // Worked out in 64 bits, because the largest FrameCount plus a ring frame would wrap to 0
  // entries.
  const u64 entries = u64(h.FrameCount) + (h.Flags & kPlimFileRingFrame ? 1 : 0);
  if (entries > 0xFFFFFFFFu) return false;
  m->TableEntries = u32(entries);
  // The tables and the tree bits lie inside the file.
  const u64 tablesEnd = kPlimHeaderBytes + 5 * entries + h.TreeBitsSize;
  // Each entry takes 4 size bytes and 1 type byte, so 100 frames and a ring frame need 505. With
  // an unknown file size Available is all ones and this test passes; a short read then ends the
  // open instead.
  if (tablesEnd > plan.Available) return false;
  u64 treeBlock = PlimDecTreeHeaderSize();
  for (u32 size : h.TreeSizes) treeBlock += size;
  return treeBlock <= kPlimMaxTreeBlockBytes;
}

void SetFrameDuration(PlimMovie* m, u32 flags, OpenPlan& plan) {
  const s32 t = (flags & kPlimOpenPresetTime) ? 0 : m->Header.FrameTime;
  // A positive FrameTime is in milliseconds, a negative one already in 1/100000 s. So 40 becomes
  // 4000, or 25 frames per second, and -6667 becomes 6667, or 14 after rounding down.
  u64 duration = t < 0 ? u64(0u - u32(t)) : u64(t) * 100;
  if (duration > 0xFFFFFFFFu) duration = 0xFFFFFFFFu;
  m->FrameDuration = u32(duration);
  plan.FramesPerSecond = m->FrameDuration ? kUnitsPerSecond / m->FrameDuration : kUnitsPerSecond;
  // Frames longer than a second would give a rate of 0, and MeasureFrames needs a window of at
  // least one entry.
  if (plan.FramesPerSecond == 0) plan.FramesPerSecond = 1;
}

bool ReadTables(PlimMovie* m) {
  const u32 n = m->TableEntries;
  // Both tables share one block, sizes first. SizeTable owns it, so TypeTable must not be freed by
  // itself. The allocation limit also keeps n * 5 within 32 bits in the read below.
  u8* block = static_cast<u8*>(AllocZeroed(u64(n) * 5));
  if (!block) {
    OpenFailed("Couldn't allocate track table");
    return false;
  }
  m->SizeTable = reinterpret_cast<u32*>(block);
  m->TypeTable = block + u64(n) * 4;
  if (!ReadExactly(m, block, n * 5)) {
    OpenFailed("Wasn't a Plimmer file");
    return false;
  }
  // Converts in place: each entry is read from the same four bytes it is stored to.
  for (u32 i = 0; i < n; i++) m->SizeTable[i] = Le32(block + 4 * i);
  return true;
}

bool ReadTrees(PlimMovie* m) {
  u64 blockBytes = PlimDecTreeHeaderSize();
  for (u32 size : m->Header.TreeSizes) blockBytes += size;
  m->Trees = static_cast<PlimTreeBlock*>(AllocZeroed(blockBytes));
  const u32 bitsBytes = m->Header.TreeBitsSize;
  // The 4 extra zero bytes also keep the request above 0 when there are no tree bits, which
  // AllocZeroed would report as a failure.
  u8* bits = static_cast<u8*>(AllocZeroed(u64(bitsBytes) + 4));
  if (!m->Trees || !bits) {
    // The bits are local and must be freed here; m->Trees is left for Release, which the failed
    // open leads to.
    MemFree(bits);
    OpenFailed("Couldn't allocate input buffer");
    return false;
  }
  const bool ok = ReadExactly(m, bits, bitsBytes) &&
                  PlimDecBuildTrees(bits, bitsBytes, m->Trees, m->Header.TreeSizes);
  MemFree(bits);
  if (!ok) OpenFailed("Wasn't a Plimmer file");
  return ok;
}

// Totals, the largest entry and the heaviest second of entries (a sliding window over the
// windows that start at frame 1 or later).
void MeasureFrames(PlimMovie* m, OpenPlan& plan) {
  const u32 n = m->TableEntries, fps = plan.FramesPerSecond;
  plan.DataTotal = plan.StoredTotal = 0;
  u32 largest = 0;
  for (u32 i = 0; i < n; i++) {
    plan.StoredTotal += m->SizeTable[i];
    plan.DataTotal += FrameSize(m, i);
    if (m->SizeTable[i] > largest) largest = m->SizeTable[i];
  }
  m->LargestFrame = largest;
  u64 best = plan.StoredTotal, start = 0;
  // With 5 entries and 2 frames per second the windows are entries 1-2, 2-3 and 3-4. On a tie the
  // earliest stays. A movie of one second or less is taken whole, from entry 0.
  if (n > fps) {
    u64 window = 0;
    for (u32 i = 1; i <= fps; i++) window += m->SizeTable[i];
    best = window;
    start = 1;
    for (u32 s = 2; s + fps <= n; s++) {
      window += m->SizeTable[s + fps - 1];
      window -= m->SizeTable[s - 1];
      if (window > best) {
        best = window;
        start = s;
      }
    }
  }
  m->LargestSecond = best > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(best);
  m->LargestSecondStart = u32(start + 1);
}

u32 RingSizeFor(const PlimMovie* m, const OpenPlan& plan, s32 bufferSize) {
  u64 size;
  if (bufferSize >= 0) {
    size = u32(bufferSize);
  } else {
    size = m->FrameDuration ? m->LargestSecond : kAutoRingFloor;
    // The automatic size is the heaviest second, but at most a quarter of the movie. A second of
    // 50000 in a movie of 160000 gives 40000, rounded up to ten blocks, 40960.
    if (size > plan.StoredTotal / 4) size = plan.StoredTotal / 4;
    if (size < kAutoRingFloor) size = kAutoRingFloor;
  }
  size = (size + kBlock - 1) / kBlock * kBlock;
  if (size < kMinRing) size = kMinRing;
  return u32(size);
}

bool HoldAllFrameData(PlimMovie* m, const OpenPlan& plan, u64 dataAvailable) {
  // The size entries may promise more than the file has, so the smaller figure sets the
  // allocation.
  const u64 held = plan.DataTotal < dataAvailable ? plan.DataTotal : dataAvailable;
  m->IoBuffer = static_cast<u8*>(AllocZeroed(held + kFrameSlack));
  if (!m->IoBuffer) {
    OpenFailed("Couldn't allocate I/O buffer");
    return false;
  }
  m->IoBufferSize = u32(held + kFrameSlack);
  // A short read does not fail the open. DataBytes records what came, and frames that lie wholly
  // inside it still play.
  m->DataBytes = FileRead(m, m->IoBuffer, u32(held));
  return true;
}

bool SetUpRing(PlimMovie* m, u32 ringSize, u64 dataAvailable) {
  u64 largest = 0;
  for (u32 i = 0; i < m->TableEntries; i++)
    if (FrameSize(m, i) > largest) largest = FrameSize(m, i);
  // A frame larger than the data left in the file can never load, so it must not inflate the
  // buffer; LoadCurrentFrame rejects it by IoBufferSize.
  if (largest > dataAvailable) largest = dataAvailable;
  m->IoBuffer = static_cast<u8*>(AllocZeroed(largest + kFrameSlack));
  m->Ring.Start = static_cast<u8*>(AllocZeroed(u64(ringSize) + kRingSpare));
  if (!m->IoBuffer || !m->Ring.Start) {
    OpenFailed("Couldn't allocate I/O buffer");
    return false;
  }
  m->IoBufferSize = u32(largest + kFrameSlack);
  m->Ring.Size = ringSize;
  // Needs the ring's memory in place and the file still standing behind the tree bits, where frame
  // 0 begins.
  AlignRing(m, m->FirstFrameOffset);
  return true;
}

void ApplyYMode(PlimMovie* m, u32 flags) {
  u32& fileFlags = m->Header.Flags;
  // A mode asked for by the caller replaces the file's; without one the file's own mode stands.
  switch (flags & kPlimOpenYModeMask) {
    case kPlimOpenInterlaced: fileFlags = (fileFlags & ~kPlimFileYModeMask) | kPlimFileInterlaced; break;
    case kPlimOpenDoubled: fileFlags = (fileFlags & ~kPlimFileYModeMask) | kPlimFileDoubled; break;
    case kPlimOpenNormalHeight: fileFlags &= ~kPlimFileYModeMask; break;
    default: break;
  }
  const u32 mode = fileFlags & kPlimFileYModeMask;
  if (mode == kPlimFileInterlaced) m->Flags |= kPlimOpenInterlaced;
  if (mode == kPlimFileDoubled) m->Flags |= kPlimOpenDoubled;
  // May run only once per movie. A height of 200 becomes 400 here, and PlimSetOutputBuffer halves
  // it again to get the coded rows.
  if (mode == kPlimFileInterlaced || mode == kPlimFileDoubled) m->Header.Height *= 2;
}

void Release(PlimMovie* m) {
  // Also handles a half-opened movie, since OpenSource zeroes the record first. Ops is already
  // null if the file was closed early, so it is not closed twice.
  if (m->File.Ops && m->OwnsFile) m->File.Ops->Close(m->File.File);
  m->File.Ops = nullptr;
  MemFree(m->Output);
  MemFree(m->Trees);
  MemFree(m->SizeTable);
  MemFree(m->IoBuffer);
  MemFree(m->Ring.Start);
  ResetTrackDecoders(m);
  if (!m->CallerMemory) MemFree(m);
}

struct Source {
  PlimFile File;
  bool OwnsFile;
  const u8* Image;
  u64 ImageSize;
};

bool Open(PlimMovie* m, const Source& src, u32 flags, s32 bufferSize) {
  m->LastPaletteFrame = -1;
  m->LoadedFrame = -1;
  // The Y mode bits are taken out here and put back by ApplyYMode as the mode in effect.
  m->Flags = flags & ~(kPlimOpenTrackMask | kPlimOpenYModeMask);
  m->File = src.File;
  m->OwnsFile = src.OwnsFile;
  if (src.Image) {
    // The image is wrapped as a file so that header, tables and trees go through the same reads as
    // a real one.
    m->File = PlimFileOfMemory(&m->Image, src.Image, src.ImageSize);
    m->OwnsFile = 0;
  }
  OpenPlan plan;
  u64 start = 0, size = ~u64(0);
  if (!m->File.Ops->Position(m->File.File, &start)) start = 0;
  if (m->File.Ops->Size(m->File.File, &size) && size >= start) {
    plan.Available = size - start;
  } else {
    // Without a usable size everything counts as available, and cut-off input shows up as short
    // reads.
    plan.Available = ~u64(0);
  }
  if (!ReadHeader(m, plan)) {
    OpenFailed("Wasn't a Plimmer file");
    return false;
  }
  SetFrameDuration(m, flags, plan);
  if (!ReadTables(m) || !ReadTrees(m)) return false;
  const u64 tablesEnd = kPlimHeaderBytes + 5 * u64(m->TableEntries) + m->Header.TreeBitsSize;
  m->FirstFrameOffset = start + tablesEnd;
  const u64 dataAvailable = plan.Available - tablesEnd;
  MeasureFrames(m, plan);

  if (src.Image) {
    m->Flags |= kPlimOpenWholeFile;
    m->DataBytes = dataAvailable;
    // From here on frames are taken directly from the image, whose memory must therefore outlive
    // the movie.
    m->File.Ops = nullptr;
  } else {
    u32 ringSize = 0;
    if (!(flags & kPlimOpenWholeFile)) {
      ringSize = RingSizeFor(m, plan, bufferSize);
      // If the ring would hold at least four fifths of the data, all of it is kept instead. A
      // total of 10000 gives 8000, which even the smallest ring of 8192 covers.
      if (plan.StoredTotal * 4 / 5 <= ringSize) m->Flags |= kPlimOpenWholeFile;
    }
    if (m->Flags & kPlimOpenWholeFile) {
      if (!HoldAllFrameData(m, plan, dataAvailable)) return false;
      // Nothing more will be read, so an owned file is closed now instead of at PlimClose.
      if (m->OwnsFile) m->File.Ops->Close(m->File.File);
      m->File.Ops = nullptr;
    } else if (!SetUpRing(m, ringSize, dataAvailable)) {
      return false;
    }
  }
  m->FrameOffset = 0;
  // No seek is needed, because the data already stands at frame 0. If that frame is cut short the
  // open still succeeds, with ReadError set.
  LoadCurrentFrame(m);
  PlimUnpackFrame(m);
  if ((flags & kPlimOpenFillRing) && !InMemory(m)) FillRing(m);
  ApplyYMode(m, flags);
  return true;
}

PlimMovie* OpenSource(const Source& src, u32 flags, s32 bufferSize, PlimMovie* callerMemory) {
  PlimMovie* m = callerMemory ? callerMemory : static_cast<PlimMovie*>(MemAlloc(sizeof(PlimMovie)));
  if (!m) {
    OpenFailed("Couldn't allocate Plim structure");
    // Ownership passes with the call, so the file is closed on failure too; later failures do it
    // through Release.
    if (src.OwnsFile) src.File.Ops->Close(src.File.File);
    return nullptr;
  }
  // Release depends on this zeroing. It also wipes a caller's record, so the source must have been
  // taken out of it before.
  memset(m, 0, sizeof *m);
  m->CallerMemory = callerMemory != nullptr;
  if (!Open(m, src, flags, bufferSize)) {
    Release(m);
    return nullptr;
  }
  DebugNumber("PlimOpen returned: ", m);
  return m;
}

}  // namespace

PlimMovie* PlimOpenFile(PlimFile file, bool ownsFile, u32 flags, s32 bufferSize) {
  g_openError[0] = 0;
  return OpenSource(Source{file, ownsFile, nullptr, 0}, flags & ~kPlimOpenImage, bufferSize, nullptr);
}

PlimMovie* PlimOpenImage(const void* image, size_t size, u32 flags) {
  g_openError[0] = 0;
  if (!image) return nullptr;
  return OpenSource(Source{PlimFile{nullptr, nullptr}, false, static_cast<const u8*>(image), size},
                    flags | kPlimOpenImage, -1, nullptr);
}

const char* PlimOpenError() { return g_openError; }

PlimMovie* PlimOpen(void* source, u32 flags, s32 bufferSize) {
  g_openError[0] = 0;
  if (!source) {
    OpenFailed("Couldn't open the Plimmer file");
    return nullptr;
  }
  PlimMovie* callerMemory = nullptr;
  char name[sizeof(PlimMovie)];
  void* given = source;
  if (flags & kPlimOpenCallerMemory) {
    callerMemory = static_cast<PlimMovie*>(source);
    if (flags & (kPlimOpenHandle | kPlimOpenImage)) {
      memcpy(&given, source, sizeof given);
    } else {
      // The name must end inside the caller's record.
      const void* end = memchr(source, 0, sizeof name);
      // No terminator within the record means no usable name, and the open is refused.
      if (!end) {
        OpenFailed("Couldn't open the Plimmer file");
        return nullptr;
      }
      memcpy(name, source, size_t(static_cast<const char*>(end) - static_cast<const char*>(source)) + 1);
      given = name;
    }
  }
  Source src{PlimFile{nullptr, nullptr}, false, nullptr, 0};
  if (flags & kPlimOpenImage) {
    // For an image this argument is its size in bytes, so it must be positive.
    if (bufferSize <= 0 || !given) {
      OpenFailed("Wasn't a Plimmer file");
      return nullptr;
    }
    src.Image = static_cast<const u8*>(given);
    src.ImageSize = u32(bufferSize);
    bufferSize = -1;
  } else if (flags & kPlimOpenHandle) {
    DebugNumber("PlimOpen - file handle: ", given);
    if (!PlimPlatformAdoptHandle(given, &src.File)) {
      OpenFailed("Couldn't open the Plimmer file");
      return nullptr;
    }
  } else {
    if (PlimPlatformDebugOn()) {
      PlimPlatformDebugWrite("PlimOpen - file: ");
      PlimPlatformDebugWrite(static_cast<const char*>(given));
      PlimPlatformDebugWrite("\r\n");
    }
    if (!PlimPlatformOpenName(static_cast<const char*>(given), &src.File)) {
      OpenFailed("Couldn't open the Plimmer file");
      return nullptr;
    }
    // Only a file opened here by name belongs to the movie; an adopted handle stays the caller's.
    src.OwnsFile = true;
  }
  return OpenSource(src, flags, bufferSize, callerMemory);
}

void PlimClose(PlimMovie* m) {
  if (!m) return;
  DebugNumber("PlimClose: ", m);
  Release(m);
}

void PlimSeekCurrentFrame(PlimMovie* m) {
  if (m->CurrentFrame == 0) {
    // Palette chunks build on the previous colours, so a restart must begin from the same black
    // palette as the first run.
    memset(m->Palette, 0, sizeof m->Palette);
    m->Palette16Pending = 1;
    // Sound starts afresh: no overlap carried from the end of the movie.
    ResetTrackDecoders(m);
  }
  if (m->ReadError) return;
  if (m->CurrentFrame >= m->TableEntries) {
    m->ReadError = 1;
    return;
  }
  m->FrameOffset = OffsetOfFrame(m, m->CurrentFrame);
  if (!InMemory(m)) {
    PlimRing& r = m->Ring;
    const u64 target = m->FirstFrameOffset + m->FrameOffset;
    // Consumes forward when the target is already in the ring. With DataPosition 20000 and 6000
    // held, 25000 skips 5000 bytes, while 26000 needs a file seek.
    if (target >= r.DataPosition && target - r.DataPosition < r.Held) {
      u32 skip = u32(target - r.DataPosition);
      while (skip) skip -= TakeFromRing(r, nullptr, skip);
    } else if (m->File.Ops->SeekTo(m->File.File, target)) {
      // The read-ahead is dropped only after the seek has worked, then begun again at the target.
      AlignRing(m, target);
    } else {
      m->ReadError = 1;
      return;
    }
  }
  LoadCurrentFrame(m);
}

void PlimUnpackFrame(PlimMovie* m) {
  const u32 count = m->Header.FrameCount;
  if (m->CurrentFrame >= count) {
    if (!(m->Header.Flags & kPlimFileRingFrame)) {
      m->CurrentFrame = 0;
      PlimSeekCurrentFrame(m);
    } else if (m->CurrentFrame == count) {
      // The ring frame's data follows the last frame, so no seek is needed. Unpacking it twice
      // must not load it twice, since that would consume the ring's next bytes.
      if (m->LoadedFrame != s32(count)) LoadCurrentFrame(m);
    } else {
      // The ring frame was shown in place of frame 0, so the next round starts at frame 1 and
      // keeps the palette.
      m->CurrentFrame = 1;
      PlimSeekCurrentFrame(m);
    }
  }
  ClearPieces(m);
  m->NewPalette = 0;
  if (m->ReadError || m->LoadedFrame != s32(m->CurrentFrame)) return;
  SplitFrame(m);
}

u32 PlimDecodeFrame(PlimMovie* m) {
  if (m->ReadError) return 0;
  // Recorded even without an output buffer, so callers that use only the palette get the same
  // behaviour.
  if (m->NewPalette) m->LastPaletteFrame = s32(m->CurrentFrame);
  PlimOutputDesc* d = m->Output;
  if (!d || !m->Video) return 0;
  // The 16-bit table is rebuilt only after a palette change, a return to frame 0 or a new output
  // description.
  if ((d->PixelFormat & kPlimPixel16) && m->Palette16Pending) {
    if (d->PixelFormat & kPlimPixel565) {
      PlimDecPalette565(d->ColourTable, m->Palette);
    } else {
      PlimDecPalette555(d->ColourTable, m->Palette);
    }
    m->Palette16Pending = 0;
  }
  PlimDecVideoFrame(m->Video, m->VideoLength, m->Trees, d);
  m->VideoDecoded = 1;
  m->FramesDecoded++;
  return 0;
}

void PlimAdvanceFrame(PlimMovie* m) {
  if (m->ReadError) {
    m->CurrentFrame++;
    return;
  }
  const u32 count = m->Header.FrameCount;
  // Has to come before the load, which replaces CurrentFrameSize with the next frame's.
  if (InMemory(m)) m->FrameOffset += m->CurrentFrameSize;
  m->CurrentFrame++;
  m->VideoDecoded = 0;
  // The ring frame and the wrap are the unpacking's part.
  if (m->CurrentFrame < count) LoadCurrentFrame(m);
  PlimUnpackFrame(m);
}

u32 PlimSetOutputBuffer(PlimMovie* m, u32 x, u32 y, s32 pitch, u32 bufferHeight, void* buffer, u32 formatFlags) {
  // The old description goes first, so every return of 0 below leaves the movie without an output,
  // and PlimDecodeFrame draws nothing.
  MemFree(m->Output);
  m->Output = nullptr;
  m->ColourTable = nullptr;
  m->OutputSize = 0;
  if (!buffer) return 0;
  const u32 yMode = m->Flags & kPlimOpenYModeMask;
  const bool doubled = yMode == kPlimOpenDoubled, interlaced = yMode == kPlimOpenInterlaced;
  const u32 width = m->Header.Width, outHeight = m->Header.Height;
  const u32 height = yMode ? outHeight / 2 : outHeight;
  const bool sixteen = (formatFlags & kPlimOutput16) != 0;
  const u32 pixelBytes = sixteen ? 2 : 1;
  // The picture must fit the buffer: its rows inside the pitch, all rows inside the buffer.
  if (pitch <= 0 || (u64(x) + width) * pixelBytes > u64(pitch) || u64(y) + outHeight > bufferHeight) return 0;

  const u32 mapBytes = PlimDecChangeMapSize(width, height);
  const u32 tableBytes = sixteen ? kPlimPaletteColours * 2 : 0;
  // Descriptor, change map and colour table share one block, freed through Output. The map is
  // rounded up to 4 bytes, for instance 1201 to 1204, to align the table.
  const u32 bytes = u32(sizeof(PlimOutputDesc)) + ((mapBytes + 3) & ~3u) + tableBytes;
  PlimOutputDesc* d = static_cast<PlimOutputDesc*>(AllocZeroed(bytes));
  if (!d) return 0;
  const bool bottomUp = (formatFlags & kPlimOutputBottomUp) != 0;
  const ptrdiff_t rowStep = ptrdiff_t(pitch) * (interlaced ? 2 : 1);
  const ptrdiff_t step = bottomUp ? -rowStep : rowStep;
  // In a bottom-up buffer rows count from the end and the step is negative: with 480 rows and y =
  // 10, the picture's top row is buffer row 469.
  const u32 row = bottomUp ? bufferHeight - y - 1 : y;
  const ptrdiff_t rowsPerBlock = doubled ? 8 : 4;
  const ptrdiff_t blockBytes = 4 * ptrdiff_t(pixelBytes);
  d->Kind = kPlimDestBuffer;
  d->YDoubled = doubled ? 1 : 0;
  d->PixelFormat = u8((sixteen ? kPlimPixel16 | ((formatFlags & kPlimOutput565) ? kPlimPixel565 : 0) : 0) |
                      (memcmp(m->Header.Magic, "PLM4", 4) == 0 ? kPlimPixelVersion4 : 0));
  d->BlocksPerRow = width / 4;
  d->BlockRows = height / 4;
  // A grid without blocks draws nothing; its first pixel may lie outside the buffer (a picture
  // of no rows, bottom up), so it is not worked out.
  const bool drawn = d->BlocksPerRow && d->BlockRows;
  d->FirstPixel = static_cast<u8*>(buffer) + (drawn ? ptrdiff_t(row) * pitch + ptrdiff_t(pixelBytes) * x : 0);
  d->Pitch = step;
  // Leads from behind the last block of a row to the next row of blocks. At 320 pixels of 8 bits
  // and a pitch of 640 it is 4 * 640 - 80 * 4 = 2240.
  d->EndOfRowStep = rowsPerBlock * step - ptrdiff_t(d->BlocksPerRow) * blockBytes;
  d->Width = width;
  d->Height = height;
  d->ChangeMap = reinterpret_cast<u8*>(d + 1);
  d->ChangeMapBytes = mapBytes;
  if (sixteen) d->ColourTable = reinterpret_cast<u16*>(d->ChangeMap + ((mapBytes + 3) & ~3u));
  m->Output = d;
  m->OutputSize = bytes;
  m->ColourTable = d->ColourTable;
  // The new colour table is still all zeros, so the next decode must fill it.
  m->Palette16Pending = 1;
  m->OutputX = x;
  m->OutputY = y;
  return 1;
}

namespace {

u32 DecodeTransformChunk(PlimMovie* m, u32 track, const u8* chunk, u32 size, u32 decoded, u8* dest, u32 capacity) {
  const u32 format = m->Header.TrackFormats[track];
  AudioDecoder*& d = m->TrackDecoders[track];
  // The decoder is kept from chunk to chunk, because it carries sound over from one to the next.
  if (!d) {
    d = AudioDecOpen(format & kPlimTrackRateMask, (format & kPlimTrackStereo) ? 2 : 1,
                     (format & kPlimTrackCosine) ? 1 : 0);
    if (!d) return 0;
  }
  const u32 want = decoded < capacity ? decoded : capacity;
  const u8* in = chunk + kPlimCompressedHeadBytes;
  const u8* end = chunk + size;
  u32 written = 0;
  while (written < want) {
    const u8* pcm = nullptr;
    const u8* next = in;
    u32 bytes = 0;
    // Ends the chunk early when no further block can be decoded; the caller gets the bytes written
    // so far.
    if (!AudioDecDecode(d, &pcm, &bytes, in, end, &next)) break;
    // The last block may hold more than is wanted, and the surplus is dropped.
    const u32 n = bytes < want - written ? bytes : want - written;
    memcpy(dest + written, pcm, n);
    written += n;
    in = next;
  }
  return written;
}

// The current frame's chunk of the track a track bit names, and the PCM bytes it holds: a raw
// chunk's data (its padding included), a compressed chunk's decoded size (0 for 0 or all ones).
struct TrackChunk {
  u32 Track;
  const u8* Chunk;
  u32 Size;
  u32 Format;
  u32 Bytes;
};

bool CurrentChunk(const PlimMovie* m, u32 trackBit, TrackChunk* c) {
  if (m->ReadError) return false;
  // The value must be exactly one track bit; two bits together match no track.
  u32 track = 0;
  while (track < kPlimTrackCount && trackBit != (kPlimOpenTrack0 << track)) track++;
  // A format word of 0 names no track, whatever chunk the frame holds for it.
  if (track == kPlimTrackCount || !m->AudioChunks[track] || !m->Header.TrackFormats[track]) return false;
  *c = TrackChunk{track, m->AudioChunks[track], m->AudioChunkSizes[track], m->Header.TrackFormats[track], 0};
  if (!(c->Format & kPlimTrackCompressed)) {
    // SplitFrame accepted only chunks of at least kPlimChunkHeadBytes, so this cannot wrap.
    c->Bytes = c->Size - kPlimChunkHeadBytes;
  } else if (c->Size >= kPlimCompressedHeadBytes) {
    const u32 decoded = Le32(c->Chunk + 4);
    c->Bytes = decoded == 0xFFFFFFFFu ? 0 : decoded;
  }
  return c->Bytes != 0;
}

}  // namespace

u32 PlimTrackAudioBytes(u32 trackBit, const PlimMovie* m) {
  TrackChunk c;
  return CurrentChunk(m, trackBit, &c) ? c.Bytes : 0;
}

u32 PlimReadTrackAudio(u32 trackBit, PlimMovie* m, void* dest, u32 capacity) {
  TrackChunk c;
  if (!dest || capacity == 0 || !CurrentChunk(m, trackBit, &c)) return 0;
  u8* out = static_cast<u8*>(dest);
  // Each call starts at the chunk's beginning, so sound beyond capacity is not delivered by a
  // later call.
  const u32 want = c.Bytes < capacity ? c.Bytes : capacity;
  if (!(c.Format & kPlimTrackCompressed)) {
    memcpy(out, c.Chunk + kPlimChunkHeadBytes, want);
    return want;
  }
  if (c.Format & kPlimTrackTransform) return DecodeTransformChunk(m, c.Track, c.Chunk, c.Size, c.Bytes, out, capacity);
  return PlimDecAudioChunk(c.Chunk + kPlimCompressedHeadBytes, c.Size - kPlimCompressedHeadBytes, want, out,
                           out + capacity, out);
}
