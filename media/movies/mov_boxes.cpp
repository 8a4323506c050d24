// The box walk reads the top level through the source, box header by box header, takes the
// movie header box ('moov') into memory whole and parses it there with a cursor that never
// reads past the box it is in. Sample tables are copied into host-order arrays, and the chunk
// and time tables are turned into running totals so that lookups are binary searches.
#include "media/movies/mov_boxes.h"

#include <string.h>

#include "decoder/allocator.h"
#include "media/common/muldiv.h"

namespace {

u16 Be16(const u8* p) { return u16((p[0] << 8) | p[1]); }
u32 Be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
u64 Be64(const u8* p) { return (u64(Be32(p)) << 32) | Be32(p + 4); }

// The payload of one box inside the movie header.
struct Span {
  const u8* Data;
  u64 Size;
};

struct Box {
  u32 Type;
  Span Payload;
};

// Walks the children of a span. A child whose size does not fit the rest of the span, or is
// too small for its own header, stops the walk with MovBadBox.
struct BoxWalk {
  Span Rest;
  MovStatus Status;

  explicit BoxWalk(Span span) : Rest(span), Status(MovOk) {}

  bool Next(Box* box) {
    if (Status != MovOk || Rest.Size < 8) return false;
    u64 size = Be32(Rest.Data);
    const u32 type = Be32(Rest.Data + 4);
    u64 header = 8;
    if (size == 1) {
      if (Rest.Size < 16) return Fail();
      size = Be64(Rest.Data + 8);
      header = 16;
    } else if (size == 0) {
      size = Rest.Size;  // the last box, to the end of its parent
    }
    if (size < header || size > Rest.Size) return Fail();
    box->Type = type;
    box->Payload = Span{Rest.Data + header, size - header};
    Rest.Data += size;
    Rest.Size -= size;
    return true;
  }

  bool Fail() {
    Status = MovBadBox;
    return false;
  }
};

// The first child of the given type; found = false when there is none.
MovStatus FindChild(Span parent, u32 type, Span* child, bool* found) {
  BoxWalk walk(parent);
  Box box;
  *found = false;
  while (walk.Next(&box)) {
    if (box.Type == type) {
      *child = box.Payload;
      *found = true;
      return MovOk;
    }
  }
  return walk.Status;
}

// The first child of the given type inside the parent's first child of the outer type.
MovStatus FindGrandchild(Span parent, u32 outer, u32 type, Span* child, bool* found) {
  Span middle;
  MovStatus status = FindChild(parent, outer, &middle, found);
  if (status != MovOk || !*found) return status;
  return FindChild(middle, type, child, found);
}

MovStatus RequireChild(Span parent, u32 type, Span* child) {
  bool found = false;
  MovStatus status = FindChild(parent, type, child, &found);
  if (status != MovOk) return status;
  return found ? MovOk : MovBadBox;
}

// A full box: version byte, 24 flag bits, then the fields.
struct FullBox {
  u32 Version;
  u32 Flags;
  Span Fields;
};

bool ReadFullBox(Span payload, FullBox* box) {
  if (payload.Size < 4) return false;
  box->Version = payload.Data[0];
  box->Flags = Be32(payload.Data) & 0xFFFFFF;
  box->Fields = Span{payload.Data + 4, payload.Size - 4};
  return true;
}

template <typename T>
T* TakeArray(u64 count, MovStatus* status) {
  if (count == 0) return nullptr;
  const u64 bytes = count * sizeof(T);
  if (count > 0xFFFFFFFFu / sizeof(T) || bytes >= 0xFFFFFFFFu) {
    *status = MovTooLarge;
    return nullptr;
  }
  T* array = static_cast<T*>(MemAlloc(u32(bytes)));
  if (!array) *status = MovOutOfMemory;
  return array;
}

// The movie header and the media header both start with two times, then the time scale and
// the duration (32-bit times in version 0, 64-bit in version 1).
MovStatus ParseScaleAndDuration(Span payload, u32* scale, u64* duration) {
  FullBox box;
  if (!ReadFullBox(payload, &box)) return MovBadBox;
  if (box.Version == 0) {
    if (box.Fields.Size < 16) return MovBadBox;
    *scale = Be32(box.Fields.Data + 8);
    *duration = Be32(box.Fields.Data + 12);
  } else if (box.Version == 1) {
    if (box.Fields.Size < 28) return MovBadBox;
    *scale = Be32(box.Fields.Data + 16);
    *duration = Be64(box.Fields.Data + 20);
  } else {
    return MovUnsupported;
  }
  return MovOk;
}

MovStatus ParseTrackHeader(Span payload, MovTrack* track) {
  FullBox box;
  if (!ReadFullBox(payload, &box)) return MovBadBox;
  // After the times, id and duration: 8 reserved bytes, layer, group, volume, 2 reserved
  // bytes and the matrix (52 bytes in all), then the 16.16 width and height.
  u64 idAt, sizeAt;
  if (box.Version == 0) {
    idAt = 8;
    sizeAt = 20 + 52;
  } else if (box.Version == 1) {
    idAt = 16;
    sizeAt = 32 + 52;
  } else {
    return MovUnsupported;
  }
  if (box.Fields.Size < sizeAt + 8) return MovBadBox;
  track->HeaderFlags = box.Flags;
  track->Id = Be32(box.Fields.Data + idAt);
  track->DisplayWidth = Be32(box.Fields.Data + sizeAt) >> 16;
  track->DisplayHeight = Be32(box.Fields.Data + sizeAt + 4) >> 16;
  return MovOk;
}

MovStatus ParseHandler(Span payload, MovTrack* track) {
  FullBox box;
  if (!ReadFullBox(payload, &box) || box.Fields.Size < 8) return MovBadBox;
  track->Handler = Be32(box.Fields.Data + 4);
  return MovOk;
}

// Media data must be in this file: the first data reference has the self-contained flag.
MovStatus CheckDataReference(Span minf) {
  bool found = false;
  Span dref;
  MovStatus status = FindGrandchild(minf, MovFourCC("dinf"), MovFourCC("dref"), &dref, &found);
  if (status != MovOk || !found) return status;
  FullBox box;
  if (!ReadFullBox(dref, &box) || box.Fields.Size < 4) return MovBadBox;
  if (Be32(box.Fields.Data) == 0) return MovOk;
  BoxWalk walk(Span{box.Fields.Data + 4, box.Fields.Size - 4});
  Box entry;
  if (!walk.Next(&entry)) return walk.Status == MovOk ? MovBadBox : walk.Status;
  FullBox ref;
  if (!ReadFullBox(entry.Payload, &ref)) return MovBadBox;
  return (ref.Flags & 1) ? MovOk : MovUnsupported;
}

// The first entry of stsd: a box whose type is the coding, then 6 reserved bytes and the data
// reference index, then the picture or sound fields.
MovStatus ParseDescription(Span payload, MovTrack* track) {
  FullBox box;
  if (!ReadFullBox(payload, &box) || box.Fields.Size < 4) return MovBadBox;
  if (Be32(box.Fields.Data) == 0) return MovBadBox;
  BoxWalk walk(Span{box.Fields.Data + 4, box.Fields.Size - 4});
  Box entry;
  if (!walk.Next(&entry)) return walk.Status == MovOk ? MovBadBox : walk.Status;
  track->Format = entry.Type;
  const u8* d = entry.Payload.Data;
  if (track->Handler == kMovVideoHandler) {
    if (entry.Payload.Size < 78) return MovBadBox;
    track->Width = Be16(d + 24);
    track->Height = Be16(d + 26);
    track->Depth = Be16(d + 74);
    const bool raw = track->Format == kMovRawFormat && (track->Depth == 24 || track->Depth == 32);
    if (!raw && !MovCompressedPictures(track)) return MovUnsupported;
    if (track->Width == 0 || track->Height == 0) return MovBadBox;
  } else if (track->Handler == kMovSoundHandler) {
    if (entry.Payload.Size < 28) return MovBadBox;
    const u32 version = Be16(d + 8);
    track->Channels = Be16(d + 16);
    track->SampleBits = Be16(d + 18);
    track->SampleRate = Be32(d + 24) >> 16;
    if (version > 1) return MovUnsupported;
    const bool pcm8 = track->SampleBits == 8 &&
                      (track->Format == kMovRawFormat || track->Format == kMovBigEndianPcm ||
                       track->Format == kMovLittleEndianPcm);
    const bool pcmWide = (track->SampleBits == 16 || track->SampleBits == 24) &&
                         (track->Format == kMovBigEndianPcm || track->Format == kMovLittleEndianPcm);
    if (!pcm8 && !pcmWide) return MovUnsupported;
    if (track->Channels == 0 || track->Channels > 8 || track->SampleRate == 0)
      return MovUnsupported;
    track->BytesPerFrame = track->Channels * track->SampleBits / 8;
  }
  return MovOk;
}

// A table of `count` entries of `entryBytes` after `headerBytes` bytes of fields.
MovStatus TableSpan(Span payload, u64 headerBytes, u64 entryBytes, u32* count, const u8** entries) {
  FullBox box;
  if (!ReadFullBox(payload, &box) || box.Fields.Size < headerBytes) return MovBadBox;
  *count = Be32(box.Fields.Data + headerBytes - 4);
  if (u64(*count) * entryBytes > box.Fields.Size - headerBytes) return MovBadBox;
  *entries = box.Fields.Data + headerBytes;
  return MovOk;
}

MovStatus ParseTimes(Span payload, MovTrack* track) {
  u32 count;
  const u8* e;
  MovStatus status = TableSpan(payload, 4, 8, &count, &e);
  if (status != MovOk) return status;
  track->Runs = TakeArray<MovTimeRun>(count, &status);
  if (status != MovOk) return status;
  u64 sample = 0, time = 0;
  u32 runs = 0;
  for (u32 i = 0; i < count; ++i, e += 8) {
    const u32 n = Be32(e), delta = Be32(e + 4);
    if (n == 0) continue;
    if (sample + n > track->SampleCount) return MovInconsistent;
    track->Runs[runs++] = MovTimeRun{u32(sample), n, delta, time};
    sample += n;
    const u64 span = u64(n) * delta;
    if (span > (u64(1) << 62) - time) return MovTooLarge;
    time += span;
  }
  track->RunCount = runs;
  return sample == track->SampleCount ? MovOk : MovInconsistent;
}

MovStatus ParseSizes(Span payload, MovTrack* track) {
  FullBox box;
  if (!ReadFullBox(payload, &box) || box.Fields.Size < 8) return MovBadBox;
  track->ConstantSize = Be32(box.Fields.Data);
  track->SampleCount = Be32(box.Fields.Data + 4);
  if (track->ConstantSize != 0) {
    if (track->Handler == kMovSoundHandler && track->ConstantSize != 1 &&
        track->ConstantSize != track->BytesPerFrame)
      return MovUnsupported;
    return MovOk;
  }
  if (track->Handler == kMovSoundHandler) return MovUnsupported;
  if (u64(track->SampleCount) * 4 > box.Fields.Size - 8) return MovBadBox;
  MovStatus status = MovOk;
  track->Sizes = TakeArray<u32>(track->SampleCount, &status);
  for (u32 i = 0; status == MovOk && i < track->SampleCount; ++i)
    track->Sizes[i] = Be32(box.Fields.Data + 8 + u64(i) * 4);
  return status;
}

MovStatus ParseChunkOffsets(Span stbl, MovTrack* track) {
  bool wide = false, found = false;
  Span offsets;
  MovStatus status = FindChild(stbl, MovFourCC("stco"), &offsets, &found);
  if (status != MovOk) return status;
  if (!found) {
    status = RequireChild(stbl, MovFourCC("co64"), &offsets);
    if (status != MovOk) return status;
    wide = true;
  }
  const u8* e;
  status = TableSpan(offsets, 4, wide ? 8 : 4, &track->ChunkCount, &e);
  if (status != MovOk) return status;
  track->ChunkOffsets = TakeArray<u64>(track->ChunkCount, &status);
  for (u32 c = 0; status == MovOk && c < track->ChunkCount; ++c)
    track->ChunkOffsets[c] = wide ? Be64(e + u64(c) * 8) : Be32(e + u64(c) * 4);
  return status;
}

// stsc gives runs of chunks with one sample count each; every chunk gets its first sample.
// Chunks past the last sample hold none; samples past the last chunk are an error.
MovStatus ParseChunkSamples(Span payload, MovTrack* track) {
  u32 count;
  const u8* e;
  MovStatus status = TableSpan(payload, 4, 12, &count, &e);
  if (status != MovOk) return status;
  track->ChunkFirstSample = TakeArray<u32>(track->ChunkCount, &status);
  if (status != MovOk) return status;
  u64 sample = 0;
  u32 chunk = 0;  // 0-based index of the next chunk to number
  for (u32 i = 0; i < count; ++i) {
    const u32 first = Be32(e + u64(i) * 12);
    const u32 perChunk = Be32(e + u64(i) * 12 + 4);
    const u32 description = Be32(e + u64(i) * 12 + 8);
    const u32 end = i + 1 < count ? Be32(e + u64(i + 1) * 12) - 1 : track->ChunkCount;
    if (first != chunk + 1 || first == 0) return MovInconsistent;
    if (description != 1) return MovUnsupported;
    if (end < chunk || end > track->ChunkCount) return MovInconsistent;
    for (; chunk < end; ++chunk) {
      track->ChunkFirstSample[chunk] = u32(sample < track->SampleCount ? sample : track->SampleCount);
      sample += perChunk;
    }
  }
  if (chunk != track->ChunkCount && track->ChunkCount != 0) return MovInconsistent;
  return sample >= track->SampleCount ? MovOk : MovInconsistent;
}

u32 ChunkOf(const MovTrack* track, u32 sample) {
  // The last chunk whose first sample is at or before `sample`.
  u32 lo = 0, hi = track->ChunkCount;
  while (hi - lo > 1) {
    const u32 mid = lo + (hi - lo) / 2;
    if (track->ChunkFirstSample[mid] <= sample) lo = mid; else hi = mid;
  }
  return lo;
}

u32 SamplesInChunk(const MovTrack* track, u32 chunk) {
  const u32 next = chunk + 1 < track->ChunkCount ? track->ChunkFirstSample[chunk + 1]
                                                 : track->SampleCount;
  return next - track->ChunkFirstSample[chunk];
}

// Picture samples with a size table get their offsets now, so that each is checked against
// the file once and found at once later.
MovStatus PlaceSamples(MovTrack* track, u64 fileSize) {
  MovStatus status = MovOk;
  if (track->Sizes) {
    track->SampleOffsets = TakeArray<u64>(track->SampleCount, &status);
    if (status != MovOk) return status;
  }
  const u32 unit = track->Handler == kMovSoundHandler ? track->BytesPerFrame : track->ConstantSize;
  // An uncompressed picture sample holds at least its rows without padding.
  const u64 minimum = track->Handler == kMovVideoHandler && !MovCompressedPictures(track)
                          ? u64(track->Width) * track->Height * (track->Depth / 8) : 0;
  if (!track->Sizes && unit < minimum) return MovInconsistent;
  for (u32 c = 0; c < track->ChunkCount; ++c) {
    const u32 first = track->ChunkFirstSample[c], n = SamplesInChunk(track, c);
    u64 at = track->ChunkOffsets[c];
    if (n == 0) continue;
    if (at > fileSize) return MovBadBox;
    if (!track->Sizes) {
      if (u64(n) * unit > fileSize - at) return MovBadBox;
      continue;
    }
    for (u32 s = first; s < first + n; ++s) {
      track->SampleOffsets[s] = at;
      if (track->Sizes[s] > fileSize - at) return MovBadBox;
      if (track->Sizes[s] < minimum) return MovInconsistent;
      at += track->Sizes[s];
    }
  }
  return MovOk;
}

MovStatus ParseSampleTables(Span stbl, MovTrack* track, u64 fileSize) {
  Span stsd, stts, stsc, stsz;
  MovStatus status = RequireChild(stbl, MovFourCC("stsd"), &stsd);
  if (status == MovOk) status = ParseDescription(stsd, track);
  if (status == MovOk) status = RequireChild(stbl, MovFourCC("stsz"), &stsz);
  if (status == MovOk) status = ParseSizes(stsz, track);
  if (status == MovOk) status = RequireChild(stbl, MovFourCC("stts"), &stts);
  if (status == MovOk) status = ParseTimes(stts, track);
  if (status == MovOk) status = ParseChunkOffsets(stbl, track);
  if (status == MovOk) status = RequireChild(stbl, MovFourCC("stsc"), &stsc);
  if (status == MovOk) status = ParseChunkSamples(stsc, track);
  if (status == MovOk && track->SampleCount && !track->ChunkCount) status = MovInconsistent;
  if (status == MovOk) status = PlaceSamples(track, fileSize);
  return status;
}

// Reads a signed 16.16 rate; the empty edit's rate does not matter.
struct EditEntry {
  u64 Duration;
  s64 MediaTime;
  s32 Rate;
};

EditEntry ReadEditEntry(const u8* e, u32 version) {
  if (version == 1) return EditEntry{Be64(e), s64(Be64(e + 8)), s32(Be32(e + 16))};
  return EditEntry{Be32(e), s64(s32(Be32(e + 4))), s32(Be32(e + 8))};
}

// One edit from the media's start at rate 1 whose duration is the media's, to the rounding of
// the movie's time scale (as movie makers write for every track), changes nothing.
bool PlaysMediaAsItIs(const MovTrack* track, const MovEdit& edit) {
  if (edit.MediaTime != 0 || edit.Rate != 0x10000) return false;
  const u64 end = MovTrackEndTime(track);
  const u64 low = MulDiv64(end, track->MovieTimeScale, track->MediaTimeScale);
  const u64 high = low + (low * track->MediaTimeScale != end * track->MovieTimeScale);
  return edit.Duration >= low && edit.Duration <= high;
}

// The edit list ('edts' holding 'elst'), after the sample tables. Edits of no duration are
// left out; media times before the media (other than -1), negative rates and edits that end
// past 32 bits of movie time are not played. Sound plays one sample frame per media time unit
// through its edits, so an edited sound track must time its samples that way.
MovStatus ParseEdits(Span trak, u32 movieScale, MovTrack* track) {
  track->MovieTimeScale = movieScale;
  bool found = false;
  Span elst;
  MovStatus status = FindGrandchild(trak, MovFourCC("edts"), MovFourCC("elst"), &elst, &found);
  if (status != MovOk || !found) return status;
  FullBox box;
  if (!ReadFullBox(elst, &box) || box.Fields.Size < 4) return MovBadBox;
  if (box.Version > 1) return MovUnsupported;
  const u32 entryBytes = box.Version == 1 ? 20 : 12;
  u32 count;
  const u8* e;
  status = TableSpan(elst, 4, entryBytes, &count, &e);
  if (status != MovOk) return status;
  if (count == 0) return MovOk;
  if (movieScale == 0) return MovUnsupported;
  track->Edits = TakeArray<MovEdit>(count, &status);
  if (status != MovOk) return status;
  u64 start = 0;
  u32 n = 0;
  for (u32 i = 0; i < count; ++i, e += entryBytes) {
    const EditEntry entry = ReadEditEntry(e, box.Version);
    if (entry.Duration == 0) continue;
    const bool empty = entry.MediaTime == -1;
    if (entry.MediaTime < -1 || (!empty && entry.Rate < 0)) return MovUnsupported;
    if (entry.Duration > 0xFFFFFFFFu - start) return MovUnsupported;
    track->Edits[n++] = MovEdit{start, entry.Duration, entry.MediaTime, empty ? 0u : u32(entry.Rate)};
    start += entry.Duration;
  }
  if (n == 1 && PlaysMediaAsItIs(track, track->Edits[0])) n = 0;
  track->EditCount = n;
  if (n == 0) {
    MemFree(track->Edits);
    track->Edits = nullptr;
    return MovOk;
  }
  if (track->Handler == kMovSoundHandler) {
    for (u32 r = 0; r < track->RunCount; ++r)
      if (track->Runs[r].Delta != 1) return MovUnsupported;
  }
  return MovOk;
}

// A picture scaled to the size its track shows needs room of that size.
MovStatus CheckShownSize(const MovTrack* track) {
  if (track->Handler != kMovVideoHandler) return MovOk;
  u32 width, height;
  MovTrackShownSize(track, &width, &height);
  if (width == track->Width && height == track->Height) return MovOk;
  return u64(width) * height <= kMovMaxShownPixels ? MovOk : MovUnsupported;
}

MovStatus ParseTrack(Span trak, u32 movieScale, MovTrack* track, u64 fileSize) {
  Span tkhd, mdia, mdhd, hdlr;
  MovStatus status = RequireChild(trak, MovFourCC("tkhd"), &tkhd);
  if (status == MovOk) status = ParseTrackHeader(tkhd, track);
  if (status == MovOk) status = RequireChild(trak, MovFourCC("mdia"), &mdia);
  if (status == MovOk) status = RequireChild(mdia, MovFourCC("mdhd"), &mdhd);
  if (status == MovOk)
    status = ParseScaleAndDuration(mdhd, &track->MediaTimeScale, &track->MediaDuration);
  if (status == MovOk) status = RequireChild(mdia, MovFourCC("hdlr"), &hdlr);
  if (status == MovOk) status = ParseHandler(hdlr, track);
  if (status != MovOk) return status;
  if (track->Handler != kMovVideoHandler && track->Handler != kMovSoundHandler) return MovOk;
  if (track->MediaTimeScale == 0) return MovBadBox;
  Span minf, stbl;
  status = RequireChild(mdia, MovFourCC("minf"), &minf);
  if (status == MovOk) status = CheckDataReference(minf);
  if (status == MovOk) status = RequireChild(minf, MovFourCC("stbl"), &stbl);
  if (status == MovOk) status = ParseSampleTables(stbl, track, fileSize);
  if (status == MovOk) status = ParseEdits(trak, movieScale, track);
  if (status == MovOk) status = CheckShownSize(track);
  return status;
}

void FreeTables(MovTrack* track) {
  MemFree(track->Sizes);
  MemFree(track->ChunkOffsets);
  MemFree(track->ChunkFirstSample);
  MemFree(track->SampleOffsets);
  MemFree(track->Runs);
  MemFree(track->Edits);
}

// A track that is not played keeps its header fields and nothing to play.
void SetAside(MovTrack* track) {
  FreeTables(track);
  track->Status = MovUnsupported;
  track->SampleCount = track->ConstantSize = track->ChunkCount = track->RunCount = 0;
  track->EditCount = 0;
  track->Sizes = nullptr;
  track->ChunkOffsets = nullptr;
  track->ChunkFirstSample = nullptr;
  track->SampleOffsets = nullptr;
  track->Runs = nullptr;
  track->Edits = nullptr;
}

u32 CountChildren(Span parent, u32 type, MovStatus* status) {
  BoxWalk walk(parent);
  Box box;
  u32 n = 0;
  while (walk.Next(&box)) n += box.Type == type;
  *status = walk.Status;
  return n;
}

MovStatus ParseMovieBox(Span moov, MovMovie* movie, u64 fileSize) {
  Span mvhd;
  MovStatus status = RequireChild(moov, MovFourCC("mvhd"), &mvhd);
  if (status == MovOk) status = ParseScaleAndDuration(mvhd, &movie->TimeScale, &movie->Duration);
  if (status != MovOk) return status;
  const u32 traks = CountChildren(moov, MovFourCC("trak"), &status);
  if (status != MovOk) return status;
  movie->Tracks = TakeArray<MovTrack>(traks, &status);
  if (status != MovOk) return status;
  if (traks) memset(movie->Tracks, 0, sizeof(MovTrack) * traks);
  BoxWalk walk(moov);
  Box box;
  while (walk.Next(&box)) {
    if (box.Type != MovFourCC("trak")) continue;
    MovTrack* track = &movie->Tracks[movie->TrackCount++];
    status = ParseTrack(box.Payload, movie->TimeScale, track, fileSize);
    if (status == MovUnsupported) SetAside(track);
    else if (status != MovOk) return status;
  }
  return walk.Status;
}

// Finds the movie header box at the top level and reads it into memory.
MovStatus ReadMovieBox(const MovSource* source, u8** data, u64* size) {
  u64 at = 0;
  while (source->Size - at >= 8) {
    u8 head[16];
    if (!source->Read(source->Context, at, head, 8)) return MovReadFailed;
    u64 boxSize = Be32(head);
    u64 header = 8;
    if (boxSize == 1) {
      if (source->Size - at < 16 || !source->Read(source->Context, at + 8, head + 8, 8))
        return MovBadBox;
      boxSize = Be64(head + 8);
      header = 16;
    } else if (boxSize == 0) {
      boxSize = source->Size - at;
    }
    if (boxSize < header || boxSize > source->Size - at) return MovBadBox;
    if (Be32(head + 4) == MovFourCC("moov")) {
      if (boxSize - header > kMovMaxHeaderBytes) return MovTooLarge;
      *size = boxSize - header;
      *data = static_cast<u8*>(MemAlloc(u32(*size ? *size : 1)));
      if (!*data) return MovOutOfMemory;
      if (*size && !source->Read(source->Context, at + header, *data, u32(*size))) {
        MemFree(*data);
        *data = nullptr;
        return MovReadFailed;
      }
      return MovOk;
    }
    at += boxSize;
  }
  return MovNoMovie;
}

}  // namespace

MovStatus MovParse(const MovSource* source, MovMovie* movie) {
  memset(movie, 0, sizeof *movie);
  u8* data = nullptr;
  u64 size = 0;
  MovStatus status = ReadMovieBox(source, &data, &size);
  if (status != MovOk) return status;
  status = ParseMovieBox(Span{data, size}, movie, source->Size);
  MemFree(data);
  if (status != MovOk) MovFree(movie);
  return status;
}

void MovFree(MovMovie* movie) {
  for (u32 t = 0; t < movie->TrackCount; ++t) FreeTables(&movie->Tracks[t]);
  MemFree(movie->Tracks);
  memset(movie, 0, sizeof *movie);
}

bool MovSampleLocation(const MovTrack* track, u32 sample, u64* offset, u32* bytes) {
  if (sample >= track->SampleCount || !track->ChunkCount) return false;
  if (track->SampleOffsets) {
    *offset = track->SampleOffsets[sample];
    *bytes = track->Sizes[sample];
    return true;
  }
  const u32 unit = track->Handler == kMovSoundHandler ? track->BytesPerFrame : track->ConstantSize;
  const u32 chunk = ChunkOf(track, sample);
  *offset = track->ChunkOffsets[chunk] + u64(sample - track->ChunkFirstSample[chunk]) * unit;
  *bytes = unit;
  return true;
}

namespace {
// The run that holds the sample (RunCount > 0).
u32 RunOfSample(const MovTrack* track, u32 sample) {
  u32 lo = 0, hi = track->RunCount;
  while (hi - lo > 1) {
    const u32 mid = lo + (hi - lo) / 2;
    if (track->Runs[mid].FirstSample <= sample) lo = mid; else hi = mid;
  }
  return lo;
}

// The last run that starts at or before the time (RunCount > 0).
u32 RunAtTime(const MovTrack* track, u64 time) {
  u32 lo = 0, hi = track->RunCount;
  while (hi - lo > 1) {
    const u32 mid = lo + (hi - lo) / 2;
    if (track->Runs[mid].FirstTime <= time) lo = mid; else hi = mid;
  }
  return lo;
}
}  // namespace

u64 MovTrackEndTime(const MovTrack* track) {
  if (!track->RunCount) return 0;
  const MovTimeRun& last = track->Runs[track->RunCount - 1];
  return last.FirstTime + u64(last.Count) * last.Delta;
}

u64 MovSampleTime(const MovTrack* track, u32 sample) {
  if (sample >= track->SampleCount) return MovTrackEndTime(track);
  const MovTimeRun& run = track->Runs[RunOfSample(track, sample)];
  return run.FirstTime + u64(sample - run.FirstSample) * run.Delta;
}

u32 MovSampleAtTime(const MovTrack* track, u64 mediaTime) {
  if (!track->RunCount) return 0;
  const MovTimeRun& run = track->Runs[RunAtTime(track, mediaTime)];
  if (mediaTime < run.FirstTime) return 0;
  if (run.Delta == 0) return run.FirstSample + run.Count - 1;
  const u64 step = (mediaTime - run.FirstTime) / run.Delta;
  return step >= run.Count ? run.FirstSample + run.Count - 1 : run.FirstSample + u32(step);
}

u32 MovSampleAfterTime(const MovTrack* track, u64 mediaTime) {
  if (!track->RunCount) return track->SampleCount;
  u32 r = RunAtTime(track, mediaTime);
  if (mediaTime < track->Runs[r].FirstTime) return 0;
  // Samples of zero duration share their start: step over whole runs until one starts later.
  for (; r < track->RunCount; ++r) {
    const MovTimeRun& run = track->Runs[r];
    if (run.FirstTime > mediaTime) return run.FirstSample;
    if (run.Delta == 0) continue;
    const u64 step = (mediaTime - run.FirstTime) / run.Delta + 1;
    if (step < run.Count) return run.FirstSample + u32(step);
  }
  return track->SampleCount;
}

bool MovCompressedPictures(const MovTrack* track) {
  return track->Format == kMovJpegFormat || track->Format == kMovPngFormat;
}

void MovTrackShownSize(const MovTrack* track, u32* width, u32* height) {
  *width = track->DisplayWidth ? track->DisplayWidth : track->Width;
  *height = track->DisplayHeight ? track->DisplayHeight : track->Height;
}

bool MovBufferReserve(MovBuffer* buffer, u32 bytes) {
  if (bytes <= buffer->Capacity) return true;
  u8* data = static_cast<u8*>(MemAlloc(bytes));
  if (!data) return false;
  MemFree(buffer->Data);
  buffer->Data = data;
  buffer->Capacity = bytes;
  return true;
}

void MovBufferFree(MovBuffer* buffer) {
  MemFree(buffer->Data);
  buffer->Data = nullptr;
  buffer->Capacity = 0;
}
