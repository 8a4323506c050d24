/*
 * Makes random planes and block decisions, writes them with the plane writer and decodes the
 * stream again to compare the two. A ChoiceSource drives the sample filling and the decisions, so
 * equal input repeats a case exactly on one build. RoundTrip needs Source, Decisions and, unless
 * it is a key plane, Reference to be filled first. It passes the written stream to DecodePlane and
 * compares the end position and the samples.
 */
#include "tests/support/plane_roundtrip.h"

#include <string.h>

#include "compressor/plane_writer.h"
#include "decoder/video_decoder.h"
#include "tests/support/bundle_buffers.h"

// Uses up the byte string first, then goes on with a generator that starts from State. Bounds
// above 256 take a second byte if one is left. A bound of 0 returns 0 but still uses up a choice.
u32 ChoiceSource::Next(u32 bound) {
  u32 v;
  if (Pos < Size) {
    v = Data[Pos++];
    if (bound > 256 && Pos < Size) v |= u32(Data[Pos++]) << 8;
  } else {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the upper bits, because the low bits of such a generator repeat after short periods.
    v = u32(State >> 33);
  }
  return bound ? v % bound : 0;
}

void FillPlaneSamples(ChoiceSource& c, std::vector<u8>& plane, u32 width, u32 height) {
  plane.resize(size_t(width) * height);
  const u32 style = c.Next(3);
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      u8& v = plane[size_t(y) * width + x];
      if (style == 0) v = u8(c.Next(256));                      // noise
      else if (style == 1) v = u8((x * 3 + y * 5) ^ (x >> 3));  // smooth with edges
      else v = (x / 8 + y / 8) & 1 ? 250 : u8(c.Next(8));       // hard black-white blocks
    }
}

void SetChoice(BlockDecision& d, u32 type, u32 parameter) {
  d.ChosenType = type;
  d.ChosenParameter = parameter;
}

// Walks the 8x8 blocks in raster order and gives each a decision. Type 1 spans two by two blocks,
// and covered keeps the loop from choosing again for the other three.
void RandomDecisions(ChoiceSource& c, RoundTripPlane& p, bool key) {
  const u32 perRow = p.Width / 8, rows = p.Height / 8;
  p.Decisions.assign(size_t(perRow) * rows, BlockDecision());
  std::vector<u8> covered(p.Decisions.size(), 0);
  for (u32 r = 0; r < rows; ++r)
    for (u32 bx = 0; bx < perRow; ++bx) {
      const size_t k = size_t(r) * perRow + bx;
      if (covered[k]) continue;
      BlockDecision& d = p.Decisions[k];
      u32 type = c.Next(10);
      // Types 0, 2, 4 and 7 are replaced by 9 or 6 in a key plane.
      if (key && (type == 0 || type == 2 || type == 4 || type == 7)) type = 9 - c.Next(2) * 3;
      // A type 1 block must start on an even row and have a free neighbour to the right and a row
      // below; otherwise it becomes type 6.
      const bool scaledFits = !(r & 1) && bx + 1 < perRow && r + 1 < rows && !covered[k + 1];
      if (type == 1 && !scaledFits) type = 6;
      if (type == 1) {
        static const u32 kSubTypes[5] = {3, 5, 6, 8, 9};
        const u32 sub = kSubTypes[c.Next(5)];
        u32 parameter = 0;
        if (sub == 3) parameter = c.Next(256) | c.Next(16) << 8;
        if (sub == 5) parameter = c.Next(16);
        if (sub == 6) parameter = c.Next(256);
        if (sub == 8) parameter = c.Next(256) | c.Next(256) << 8;
        // The four decisions share the work: the first holds type 1 and the parameter, its right
        // neighbour the inner type, and the two below only repeat type 1.
        SetChoice(d, 1, parameter);
        SetChoice(p.Decisions[k + 1], sub, 0);
        SetChoice(p.Decisions[k + perRow], 1, 0);
        SetChoice(p.Decisions[k + perRow + 1], 1, 0);
        covered[k + 1] = covered[k + perRow] = covered[k + perRow + 1] = 1;
        continue;
      }
      u32 parameter = 0;
      switch (type) {
        case 3: parameter = c.Next(256) | c.Next(16) << 8; break;
        case 4: parameter = c.Next(128); break;
        case 5: case 7: parameter = c.Next(16); break;
        case 6: parameter = c.Next(256); break;
        case 8: parameter = c.Next(256) | c.Next(256) << 8; break;
      }
      SetChoice(d, type, parameter);
      if (type == 2 || type == 4 || type == 7) {
        // A vector that keeps the displaced block inside the plane.
        const s32 x = s32(bx * 8), y = s32(r * 8);
        // Each component is within -15..15 and cut at the plane's edges. At x 16 in a plane 32
        // wide, the range is -15 to 8.
        const s32 loX = x < 15 ? -x : -15, hiX = s32(p.Width) - 8 - x < 15 ? s32(p.Width) - 8 - x : 15;
        const s32 loY = y < 15 ? -y : -15, hiY = s32(p.Height) - 8 - y < 15 ? s32(p.Height) - 8 - y : 15;
        d.MotionX = s8(loX + s32(c.Next(u32(hiX - loX + 1))));
        d.MotionY = s8(loY + s32(c.Next(u32(hiY - loY + 1))));
      }
    }
}

const u8* DecodePlane(const RoundTripPlane& p, bool key, const u8* stream, u32 bytes,
                      std::vector<u8>& decoded, u32* overrun) {
  const u32 w = p.Width, h = p.Height;
  BundleBuffers bundles(w, 16);
  const u32 mapPerRow = (w + 15) / 16;
  std::vector<u8> map(size_t(mapPerRow) * ((h + 15) / 16), 0);
  // The fill differs from the 0x11 that RoundTrip puts in Written, so a sample neither side writes
  // shows up as a difference.
  decoded.assign(size_t(w) * h, 0x22);
  // A key plane gets a reference of zeros, so the decoder has a valid buffer although the writer
  // was given none.
  std::vector<u8> ref = key ? std::vector<u8>(size_t(w) * h, 0) : p.Reference;
  u32 counter = 0;
  const VideoPlaneJob job = {stream, stream + bytes, decoded.data(), ref.data(), w, h, ptrdiff_t(w),
                             map.data(), mapPerRow, kPlaneKindLuma, bundles.Pointers, 0};
  return VideoDecPlane(job, &counter, overrun);
}

RoundTripResult RoundTrip(RoundTripPlane& p, bool key) {
  RoundTripResult res{};
  const u32 w = p.Width, h = p.Height;
  res.Stream.assign(PlaneWriteMaxBytes(w, h), 0);
  std::vector<u8> scratch(PlaneWriteScratchBytes(w, h));
  res.Written.assign(size_t(w) * h, 0x11);
  PlaneWriteJob job{};
  job.Out = res.Stream.data();
  job.OutCapacity = u32(res.Stream.size());
  job.Decisions = p.Decisions.data();
  job.Source = p.Source.data();
  job.Reference = key ? nullptr : p.Reference.data();
  job.Output = res.Written.data();
  job.Width = w;
  job.Height = h;
  job.Scratch = scratch.data();
  job.ScratchBytes = u32(scratch.size());
  res.Bytes = PlaneWrite(&job);
  // A failed write returns with the comparison flags still false from the initialisation, so it
  // can't pass as a match.
  if (!res.Bytes) return res;
  u32 overrun = 0;
  const u8* end = DecodePlane(p, key, res.Stream.data(), res.Bytes, res.Decoded, &overrun);
  res.Overrun = overrun != 0;
  res.SameEnd = end == res.Stream.data() + res.Bytes;
  res.SamePlane = res.Decoded == res.Written;
  return res;
}
