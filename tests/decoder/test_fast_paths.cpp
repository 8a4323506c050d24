// Every fast path of the plane decoder against a plain model of the rule it keeps, on random
// input and on the shapes where the two could part: the Skip-run scan and copy, the block
// copies whose moves overlap, the changed-block map's marking and scan, the bundle readers'
// looks and unchecked runs against one code read at a time, the coefficient and residue
// walks' peeks against one field at a time, and the SSE2 blocks. The models are written here
// from the rules alone. Inputs sit in heap blocks of exactly their size, so that a read or
// write past one is caught by the address sanitizer. A disagreement names the function, the
// shape and the first byte (or value) that differs.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "decoder/residue.h"
#include "decoder/video_blocks.h"
#include "decoder/video_bundles.h"
#include "decoder/video_decoder.h"
#include "decoder/video_kernels.h"
#include "decoder/video_symbols.h"
#include "tests/decoder/symbol_codes.h"
#include "tests/support/bit_writer.h"
#include "tests/support/exact_buffer.h"

namespace {

// ---- reporting ----

// The shape of a case as "name value name value ...".
class Shape {
 public:
  template <class T>
  Shape& operator()(const char* name, T value) {
    std::ostringstream part;
    part << (text_.empty() ? "" : " ") << name << " " << value;
    text_ += part.str();
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A case's shape, given as a Shape or (where cases are many and cheap) as a function that
// makes one, called only when the case fails.
inline std::string TextOf(const Shape& shape) { return shape.Text(); }
template <class MakeShape>
std::string TextOf(const MakeShape& make) {
  return make().Text();
}

// Success when fast[0..n) equals model[0..n); else names the function, the shape and the
// first differing byte (with its row and column when the bytes are rows of `pitch`).
template <class S>
::testing::AssertionResult SameBytes(const char* function, const S& shape, const u8* fast, const u8* model,
                                     size_t n, size_t pitch = 0) {
  for (size_t i = 0; i < n; ++i) {
    if (fast[i] == model[i]) continue;
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << function << ", " << TextOf(shape) << ": first differing byte " << i;
    if (pitch) r << " (row " << i / pitch << ", column " << i % pitch << ")";
    return r << ": fast " << u32(fast[i]) << ", model " << u32(model[i]);
  }
  return ::testing::AssertionSuccess();
}

template <class S, class T>
::testing::AssertionResult SameValue(const char* function, const S& shape, const char* what, T fast, T model) {
  if (fast == model) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << function << ", " << TextOf(shape) << ": " << what << " fast " << fast
                                       << ", model " << model;
}

std::vector<u8> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<u8> v(n);
  for (u8& b : v) b = u8(rng());
  return v;
}

// ---- Skip runs ----

// The Skip (0) values from pos, at most `most`, none at or past end.
u32 ModelSkipRun(const u8* values, u32 pos, u32 end, u32 most) {
  u32 n = 0;
  while (n < most && pos + n < end && values[pos + n] == 0) ++n;
  return n;
}

// Refills of every length up to 80 values (every remainder of the 8-byte looks, twice that of
// a vector), runs from every position whose first non-Skip value lies 0 to 65 places on (or
// none does before the end), at most 1 to 65 blocks, exactly to the refill's end and past it.
TEST(FastPaths, SkipRunLength) {
  std::mt19937 rng(1);
  const u32 kStops[] = {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 63, 64, 65, 100000};
  for (u32 end = 0; end <= 80; ++end) {
    // Values around the run: Skip and others, as refills mix them.
    std::vector<u8> noise(end);
    for (u8& v : noise) v = u8(rng() % 4 ? 1 + rng() % 15 : 0);
    for (u32 pos = 0; pos <= end; ++pos) {
      for (u32 d : kStops) {
        const u32 stop = end - pos > d ? pos + d : end;
        std::vector<u8> values = noise;
        for (u32 i = pos; i < stop; ++i) values[i] = 0;
        if (stop < end) values[stop] = u8(1 + (pos + d) % 255);
        const ExactBuffer exact(values);
        for (u32 most : {1u, 2u, 7u, 8u, 9u, 16u, 17u, 64u, 65u, end - pos, end - pos + 1, 100000u}) {
          if (most == 0) continue;
          const auto shape = [&] { return Shape()("end", end)("pos", pos)("first non-Skip", stop)("most", most); };
          ASSERT_TRUE(SameValue("VideoDecSkipRunLength", shape, "run",
                                VideoDecSkipRunLength(exact.data(), pos, end, most),
                                ModelSkipRun(values.data(), pos, end, most)));
        }
      }
    }
  }
}

// Eight rows of n blocks, bytes 8n of each row, from a plane whose rows are `pitch` apart.
void ModelCopyBlocks(const u8* src, u8* dst, size_t pitch, u32 n) {
  for (u32 r = 0; r < 8; ++r)
    for (u32 b = 0; b < 8 * n; ++b) dst[r * pitch + b] = src[r * pitch + b];
}

// Runs of 1 to 64 blocks (the moves from both ends overlap for 2 to 7), with rows exactly as
// long as the run and with bytes between the rows that must stay; both planes are exactly the
// bytes from the first row's start to the last row's end.
TEST(FastPaths, CopyBlocks) {
  std::mt19937 rng(2);
  for (u32 n = 1; n <= 64; ++n) {
    for (u32 gap : {0u, 1u, 8u, 13u}) {
      const size_t pitch = 8 * n + gap, size = 7 * pitch + 8 * n;
      const std::vector<u8> src = RandomBytes(rng, size), before = RandomBytes(rng, size);
      const ExactBuffer exactSrc(src);
      ExactBuffer fast(before);
      std::vector<u8> model = before;
      VideoDecCopyBlocks(exactSrc.data(), fast.data(), ptrdiff_t(pitch), n);
      ModelCopyBlocks(src.data(), model.data(), pitch, n);
      ASSERT_TRUE(SameBytes("VideoDecCopyBlocks", Shape()("blocks", n)("pitch", pitch), fast.data(), model.data(),
                            size, pitch));
    }
  }
}

// One block between planes of different pitches, as a motion block goes to its scratch.
TEST(FastPaths, CopyBlock) {
  std::mt19937 rng(3);
  for (size_t srcPitch : {8u, 9u, 24u, 640u}) {
    for (size_t dstPitch : {8u, 11u, 40u}) {
      const size_t srcSize = 7 * srcPitch + 8, dstSize = 7 * dstPitch + 8;
      const std::vector<u8> src = RandomBytes(rng, srcSize), before = RandomBytes(rng, dstSize);
      const ExactBuffer exactSrc(src);
      ExactBuffer fast(before);
      std::vector<u8> model = before;
      VideoDecCopyBlock(exactSrc.data(), ptrdiff_t(srcPitch), fast.data(), ptrdiff_t(dstPitch));
      for (u32 r = 0; r < 8; ++r)
        for (u32 c = 0; c < 8; ++c) model[r * dstPitch + c] = src[r * srcPitch + c];
      ASSERT_TRUE(SameBytes("VideoDecCopyBlock", Shape()("source pitch", srcPitch)("pitch", dstPitch), fast.data(),
                            model.data(), dstSize, dstPitch));
    }
  }
}

// ---- the changed-block map ----

// The entry of block (bx, by) of a plane of `kind` in a map of blocksPerRow entries a row, or
// -1: Y and alpha have one entry per 2 x 2 blocks, chroma one per block; blocks past the map's
// row have none.
ptrdiff_t ModelEntry(u32 kind, u32 blocksPerRow, u32 bx, u32 by) {
  const u32 side = kind == kPlaneKindChroma ? 1 : 2;
  if (bx / side >= blocksPerRow) return -1;
  return ptrdiff_t(by / side) * blocksPerRow + bx / side;
}

// Map rows of 1 to 40 entries (every remainder of the 8-byte looks and of a vector), both
// kinds of plane, even and odd block rows: each block marks its own entry and nothing else.
TEST(FastPaths, MarkBlock) {
  for (u32 kind : {u32(kPlaneKindLuma), u32(kPlaneKindChroma)}) {
    for (u32 blocksPerRow = 1; blocksPerRow <= 40; ++blocksPerRow) {
      const u32 rows = 4;
      for (u32 by = 0; by < 4; ++by) {
        for (u32 bx = 0; bx < 2 * blocksPerRow + 3; ++bx) {
          ExactBuffer fast(std::vector<u8>(rows * blocksPerRow, 0));
          std::vector<u8> model(rows * blocksPerRow, 0);
          VideoDecMarkBlock(VideoDecRowMap(fast.data(), blocksPerRow, VideoDecMapShift(kind), by), bx);
          const ptrdiff_t e = ModelEntry(kind, blocksPerRow, bx, by);
          if (e >= 0) model[size_t(e)] = 1;
          ASSERT_TRUE(SameBytes("VideoDecMarkBlock",
                                Shape()("kind", kind)("entries", blocksPerRow)("bx", bx)("by", by), fast.data(),
                                model.data(), model.size(), blocksPerRow));
        }
      }
    }
  }
}

// The blocks of a Skip run whose entries are 0, block by block.
u32 ModelUnchanged(const u8* map, u32 kind, u32 blocksPerRow, u32 by, u32 bx, u32 n) {
  u32 count = 0;
  for (u32 b = bx; b < bx + n; ++b) {
    const ptrdiff_t e = ModelEntry(kind, blocksPerRow, b, by);
    count += e >= 0 && map[e] == 0;
  }
  return count;
}

// Runs from every block of map rows of 1 to 40 entries, of every length to the row's end and
// past the blocks that have entries, over maps all 0, all 1 and mixed.
TEST(FastPaths, UnchangedBlocks) {
  std::mt19937 rng(4);
  for (u32 kind : {u32(kPlaneKindLuma), u32(kPlaneKindChroma)}) {
    const u32 shift = VideoDecMapShift(kind);
    for (u32 blocksPerRow = 1; blocksPerRow <= 40; ++blocksPerRow) {
      for (u32 fill = 0; fill < 3; ++fill) {
        std::vector<u8> map(blocksPerRow);
        for (u8& e : map) e = u8(fill == 0 ? 0 : fill == 1 ? 1 : rng() % 3 == 0);
        ExactBuffer exact(map);
        const RowMap row = VideoDecRowMap(exact.data(), blocksPerRow, shift, 0);
        const u32 blocks = (blocksPerRow << shift) + 2;
        for (u32 bx = 0; bx < blocks; ++bx) {
          for (u32 n = 1; bx + n <= blocks; ++n) {
            const auto shape = [&] {
              return Shape()("kind", kind)("entries", blocksPerRow)("map", fill)("bx", bx)("n", n);
            };
            ASSERT_TRUE(SameValue("VideoDecUnchangedBlocks", shape, "count", VideoDecUnchangedBlocks(row, bx, n),
                                  ModelUnchanged(map.data(), kind, blocksPerRow, 0, bx, n)));
          }
        }
      }
    }
  }
}

// ---- bundle readers ----

const u32 kModelRepeats[4] = {4, 8, 12, 32};  // symbols 12 to 15

// One code read bit by bit against the shape's codes: the symbol the permutation gives.
u32 ModelSymbol(BitReader* r, const SymbolTable& t) {
  const CodeShape* s = CodeShapeGet(t.Shape);
  u32 code = 0;
  for (u32 length = 1; length <= kCodeShapeMaxLength; ++length) {
    code |= BitsGet1(r) << (length - 1);
    for (u32 k = 0; k < 16; ++k)
      if (s->Length[k] == length && s->Code[k] == code) return t.Perm[k];
  }
  ADD_FAILURE() << "shape " << t.Shape << " has no code for " << code;
  return 0;
}

s32 ModelSigned(BitReader* r, u32 magnitude) {
  const s32 m = s32(magnitude);
  return m != 0 && BitsGet1(r) ? -m : m;
}

void ModelNibbles(BitReader* r, const SymbolTable& t, u8* out, u32 count) {
  if (BitsGet1(r)) {
    memset(out, int(BitsGet(r, 4)), count);
    return;
  }
  u32 last = 0;
  for (u32 i = 0; i < count;) {
    const u32 s = ModelSymbol(r, t);
    if (s < 12) {
      out[i++] = u8(s);
      last = s;
      continue;
    }
    for (u32 k = 0; k < kModelRepeats[s - 12] && i < count; ++k) out[i++] = u8(last);
  }
}

void ModelMotion(BitReader* r, const SymbolTable& t, u8* out, u32 count) {
  if (BitsGet1(r)) {
    memset(out, u8(s8(ModelSigned(r, BitsGet(r, 4)))), count);
    return;
  }
  for (u32 i = 0; i < count; ++i) out[i] = u8(s8(ModelSigned(r, ModelSymbol(r, t))));
}

void ModelPatterns(BitReader* r, const SymbolTable& t, u8* out, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    const u32 low = ModelSymbol(r, t);
    out[i] = u8(low | (ModelSymbol(r, t) << 4));
  }
}

void ModelRuns(BitReader* r, const SymbolTable& t, u8* out, u32 count) {
  if (BitsGet1(r)) {
    memset(out, int(BitsGet(r, 4)), count);
    return;
  }
  for (u32 i = 0; i < count; ++i) out[i] = u8(ModelSymbol(r, t));
}

u8 ModelColour(BitReader* r, const SymbolTable high[16], const SymbolTable& low, bool old, u32* context) {
  const u32 h = ModelSymbol(r, high[*context]), l = ModelSymbol(r, low);
  *context = h;
  if (!old) return u8(16 * h + l);
  const u32 t = 16 * (h & 7) + l;
  return u8(h & 8 ? 128 - t : 128 + t);
}

void ModelColours(BitReader* r, const SymbolTable high[16], const SymbolTable& low, bool old, u32* context,
                  u8* out, u32 count) {
  if (BitsGet1(r)) {
    memset(out, ModelColour(r, high, low, old, context), count);
    return;
  }
  for (u32 i = 0; i < count; ++i) out[i] = ModelColour(r, high, low, old, context);
}

// The symbols whose codes in t are the longest.
std::vector<u32> LongestSymbols(const SymbolTable& t) {
  const CodeShape* shape = CodeShapeGet(t.Shape);
  std::vector<u32> symbols;
  for (u32 k = 0; k < 16; ++k)
    if (shape->Length[k] == shape->Longest) symbols.push_back(t.Perm[k]);
  return symbols;
}

// The tables a shape is tried with: its plain order, the repeats on its shortest codes, and a
// random order.
std::vector<SymbolTable> TablesOf(u32 shape, std::mt19937& rng) {
  std::vector<u32> randomOrder;
  for (u32 i = 0; i < 8; ++i) randomOrder.push_back(rng() % 16);
  return {TableListing(shape, {0}), TableListing(shape, {12, 13, 14, 15}), TableListing(shape, randomOrder)};
}

enum StreamKind { kRandomBits, kRandomSymbols, kRepeatsOnly, kLongestCodes, kCutShort, kStreamKinds };
const char* const kStreamNames[kStreamKinds] = {"random bits", "random symbols", "repeats only", "longest codes",
                                                "cut short"};

// A refill's bits after its flag bit 0: codes of `t` (twice per value, which covers the
// pattern bytes) of the kind asked for, then random bits; cut short ends in the middle.
std::vector<u8> StreamOf(StreamKind kind, const SymbolTable& t, u32 count, std::mt19937& rng) {
  TestBitWriter w;
  w.Put(0, 1);
  const std::vector<u32> longest = LongestSymbols(t);
  for (u32 i = 0; i < 2 * count && kind != kRandomBits; ++i) {
    const u32 s = kind == kRepeatsOnly    ? 12 + rng() % 4
                  : kind == kLongestCodes ? longest[rng() % longest.size()]
                                          : rng() % 16;
    PutCode(w, t, s);
  }
  const u32 tail = kind == kRandomBits ? 2 * count * kCodeShapeMaxLength + 64 : 64;
  for (u32 i = 0; i < tail; ++i) w.PutBit(rng() & 1);
  std::vector<u8> bytes = w.Bytes();
  if (kind == kCutShort) bytes.resize(bytes.size() / 3);
  return bytes;
}

const u32 kRefillCounts[] = {1, 2, 7, 8, 9, 31, 32, 33, 39, 40, 41, 64, 129, 300};

// Bytes after a refill's values that a reader must leave as they are; a fast form that writes
// past the refill's end writes there (and past them into the block's end).
const u32 kGuardBytes = 64;

// Runs `fast` and `model` (each reading a refill of `count` values from a reader into out) on
// the same stream and compares the values, the guard bytes after them and the bits taken; the
// fast form writes into a block of exactly count + kGuardBytes bytes.
template <class Fast, class Model>
::testing::AssertionResult SameRefill(const char* function, const Shape& shape, const std::vector<u8>& stream,
                                      u32 count, Fast fast, Model model) {
  const ExactBuffer bytes(stream);
  BitReader fastReader, modelReader;
  BitsInit(&fastReader, bytes.data(), bytes.end());
  modelReader = fastReader;
  std::vector<u8> modelOut(count + kGuardBytes);
  for (size_t i = 0; i < modelOut.size(); ++i) modelOut[i] = u8(0xA5 ^ (i * 29));
  ExactBuffer fastOut(modelOut);
  fast(&fastReader, fastOut.data());
  model(&modelReader, modelOut.data());
  ::testing::AssertionResult same = SameBytes(function, shape, fastOut.data(), modelOut.data(), modelOut.size());
  if (!same) return same;
  return SameValue(function, shape, "bits taken", BitsConsumed(&fastReader), BitsConsumed(&modelReader));
}

// The look tables of one code table, as the refills build them.
struct Looks {
  TypeLookTable Types;
  SignedSymbolTable Signed;
  MultiSymbolTable SignedMulti;
  PairSymbolTable Pairs;
  explicit Looks(const SymbolTable& t) {
    VideoDecBuildTypeLooks(t, &Types);
    VideoDecBuildSignedSymbols(t, &Signed);
    VideoDecBuildMultiSignedSymbols(Signed, &SignedMulti);
    VideoDecBuildPairSymbols(t, &Pairs);
  }
};

// The fast readers, through their look tables or without them.
void FastNibbles(const SymbolTable& t, const Looks& looks, bool withLooks, BitReader* r, u8* out, u32 count) {
  VideoDecReadNibbles(r, t, withLooks ? &looks.Types : nullptr, out, count);
}

void FastMotion(const SymbolTable&, const Looks& looks, bool withLooks, BitReader* r, u8* out, u32 count) {
  VideoDecReadMotion(r, looks.Signed, withLooks ? &looks.SignedMulti : nullptr, out, count);
}

void FastPatterns(const SymbolTable& t, const Looks& looks, bool withLooks, BitReader* r, u8* out, u32 count) {
  VideoDecReadPatterns(r, t, withLooks ? &looks.Pairs : nullptr, out, count);
}

void FastRuns(const SymbolTable& t, const Looks&, bool, BitReader* r, u8* out, u32 count) {
  VideoDecReadRuns(r, t, out, count);
}

// The bundle readers of one code table each: the block types' looks (several values or a
// repeat a look, written without a branch on which), the motion bundles' several signed values
// a look, the pattern bytes' pair looks, and the single reads after a fill of all of them,
// against one code read at a time, for every shape with its plain order, the repeats on its
// shortest codes and a random order. The Patterns refill has no flag bit: there the stream's
// first bit is a code's.
TEST(FastPaths, BundleReaders) {
  struct Reader {
    const char* Function;
    bool HasLooks;
    void (*Fast)(const SymbolTable& t, const Looks& looks, bool withLooks, BitReader* r, u8* out, u32 count);
    void (*Model)(BitReader* r, const SymbolTable& t, u8* out, u32 count);
  };
  const Reader readers[] = {
      {"VideoDecReadNibbles", true, FastNibbles, ModelNibbles},
      {"VideoDecReadMotion", true, FastMotion, ModelMotion},
      {"VideoDecReadPatterns", true, FastPatterns, ModelPatterns},
      {"VideoDecReadRuns", false, FastRuns, ModelRuns},
  };
  std::mt19937 rng(5);
  for (u32 shape = 0; shape < kCodeShapeCount; ++shape) {
    for (const SymbolTable& t : TablesOf(shape, rng)) {
      const Looks looks(t);
      for (u32 kind = 0; kind < kStreamKinds; ++kind) {
        for (u32 count : kRefillCounts) {
          const std::vector<u8> stream = StreamOf(StreamKind(kind), t, count, rng);
          for (const Reader& reader : readers) {
            for (bool withLooks : {true, false}) {
              if (withLooks && !reader.HasLooks) continue;
              const Shape s = Shape()("shape", shape)("perm[0]", u32(t.Perm[0]))("stream", kStreamNames[kind])(
                  "count", count)("looks", withLooks);
              ASSERT_TRUE(SameRefill(
                  reader.Function, s, stream, count,
                  [&](BitReader* r, u8* out) { reader.Fast(t, looks, withLooks, r, out, count); },
                  [&](BitReader* r, u8* out) { reader.Model(r, t, out, count); }));
            }
          }
        }
      }
    }
  }
}

// Colours: 16 high-nibble tables of random shapes (the colour context picks one per colour)
// and a low-nibble table, in both codings; the context carried out must agree too.
TEST(FastPaths, ReadColours) {
  std::mt19937 rng(9);
  for (u32 trial = 0; trial < 48; ++trial) {
    SymbolTable high[16];
    for (SymbolTable& t : high) t = TablesOf(rng() % kCodeShapeCount, rng)[rng() % 3];
    const SymbolTable low = TablesOf(trial % kCodeShapeCount, rng)[trial % 3];
    for (u32 kind = 0; kind < kStreamKinds; ++kind) {
      for (u32 count : kRefillCounts) {
        const std::vector<u8> stream = StreamOf(StreamKind(kind), low, count, rng);
        const u32 start = rng() % 16;
        for (u32 old : {0u, 1u}) {
          u32 fastContext = start, modelContext = start;
          const Shape s = Shape()("trial", trial)("low shape", low.Shape)("stream", kStreamNames[kind])(
              "count", count)("old colours", old)("context", start);
          ASSERT_TRUE(SameRefill(
              "VideoDecReadColours", s, stream, count,
              [&](BitReader* r, u8* out) { VideoDecReadColours(r, high, low, old, &fastContext, out, count); },
              [&](BitReader* r, u8* out) { ModelColours(r, high, low, old != 0, &modelContext, out, count); }));
          ASSERT_TRUE(SameValue("VideoDecReadColours", s, "context after", fastContext, modelContext));
        }
      }
    }
  }
}

// Taking n values at once (a Raw block's 64 colours, a Pattern block's 8 rows) against one at
// a time, from every position of refills up to 80 values long.
TEST(FastPaths, TakeBytes) {
  std::mt19937 rng(10);
  for (u32 n : {8u, 64u}) {
    for (u32 end = 0; end <= 80; ++end) {
      const std::vector<u8> values = RandomBytes(rng, end);
      const ExactBuffer exact(values);
      for (u32 pos = 0; pos <= end; ++pos) {
        Bundle fast{const_cast<u8*>(exact.data()), nullptr, pos, end, end, 0, 0};
        ExactBuffer spare(std::vector<u8>(n, 0xA5));
        const u8* taken = TakeBytes(fast, spare.data(), n);
        std::vector<u8> model(n);
        for (u32 i = 0; i < n; ++i) model[i] = pos + i < end ? values[pos + i] : 0;
        const Shape s = Shape()("n", n)("pos", pos)("end", end);
        ASSERT_TRUE(SameBytes("TakeBytes", s, taken, model.data(), n));
        ASSERT_TRUE(SameValue("TakeBytes", s, "position after", fast.Pos, pos + n < end ? pos + n : end));
      }
    }
  }
}

// ---- coefficient and residue walks ----

// The decoder's readers take a flag and the fields behind it in one look; the walk over a port
// without Peek reads one field per Put. On arbitrary bytes (of any length: reads run past the
// end into zeros), on blocks of the most bit planes (15) with every bit set or only the
// header's, and at every residue limit shape, both give the same values and take the same
// bits.
TEST(FastPaths, CoefficientAndResiduePeeks) {
  std::mt19937 rng(41);
  for (u32 trial = 0; trial < 6000; ++trial) {
    std::vector<u8> bytes(rng() % 48);
    // Sparse bits give long walks (many later flags), dense bits many values.
    const u32 density = trial < 4000 ? rng() % 3 : 3 + trial % 3;
    for (u8& b : bytes) {
      switch (density) {
        case 0: b = u8(rng() & rng() & rng()); break;
        case 1: b = u8(rng()); break;
        case 2: b = u8(rng() | rng()); break;
        case 3: b = 0xFF; break;  // 15 planes (or c = 7), every flag set
        default: b = u8(rng() | rng() | rng()); break;
      }
    }
    if (density == 5 && !bytes.empty()) bytes[0] |= 0x0F;  // the most planes, then dense bits
    const bool coefficients = trial & 1;
    const u32 limit = rng() % 4 == 0 ? 0xFFFFFFFFu : rng() % 128;
    const ExactBuffer exact(bytes);
    BitReader fast, model;
    BitsInit(&fast, exact.data(), exact.end());
    model = fast;
    s16 got[64], expect[64] = {};
    got[0] = 0;
    BitReaderPort port{&model};
    if (coefficients) {
      VideoDecReadDctCoeffs(got, &fast);
      CoeffWalk(port, expect);
    } else {
      VideoDecReadResidue(got, &fast, limit);
      ResidueWalk(port, expect, limit);
    }
    const auto s = [&] {
      return Shape()("trial", trial)("bytes", bytes.size())("density", density)("limit", limit);
    };
    const char* function = coefficients ? "VideoDecReadDctCoeffs" : "VideoDecReadResidue";
    for (u32 i = 0; i < 64; ++i)
      ASSERT_TRUE(SameValue(
          function, [&] { return s()("coefficient", i); }, "value", got[i], expect[i]));
    ASSERT_TRUE(SameValue(function, s, "bits taken", BitsConsumed(&fast), BitsConsumed(&model)));
  }
}

// ---- SSE2 blocks and stores ----

TEST(FastPaths, StoreCopies32) {
  std::mt19937 rng(12);
  for (u32 trial = 0; trial < 64; ++trial) {
    const u64 eight = trial == 0 ? 0 : trial == 1 ? ~u64(0) : (u64(rng()) << 32) | rng();
    ExactBuffer fast(std::vector<u8>(32, 0));
    VideoDecStoreCopies32(fast.data(), eight);
    u8 model[32];
    for (u32 i = 0; i < 32; ++i) model[i] = u8(eight >> (8 * (i % 8)));
    ASSERT_TRUE(SameBytes("VideoDecStoreCopies32", Shape()("trial", trial), fast.data(), model, 32));
  }
}

// The doubling of a Scaled block for whole and clipped areas writes what the rule gives and
// nothing outside the part of the area it was given.
TEST(FastPaths, DoubleBlock) {
  std::mt19937 rng(5);
  u8 src[64];
  for (u8& v : src) v = u8(rng());
  const ptrdiff_t pitch = 24;
  const u32 sizes[] = {1, 7, 8, 15, 16, 17, 40};
  for (u32 cols : sizes) {
    for (u32 rows : sizes) {
      std::vector<u8> fast(pitch * 20, 0xA5), model(pitch * 20, 0xA5);
      VideoDecDoubleBlock(src, fast.data() + pitch + 2, pitch, cols, rows);
      const u32 c = cols < 16 ? cols : 16, r = rows < 16 ? rows : 16;
      for (u32 y = 0; y < r; ++y)
        for (u32 x = 0; x < c; ++x) model[(y + 1) * pitch + x + 2] = src[(y / 2) * 8 + x / 2];
      ASSERT_TRUE(SameBytes("VideoDecDoubleBlock", Shape()("cols", cols)("rows", rows), fast.data(), model.data(),
                            fast.size(), pitch));
      std::vector<u8> scalar(pitch * 20, 0xA5);
      VideoDecDoubleBlockScalar(src, scalar.data() + pitch + 2, pitch, cols, rows);
      ASSERT_TRUE(SameBytes("VideoDecDoubleBlockScalar", Shape()("cols", cols)("rows", rows), scalar.data(),
                            model.data(), scalar.size(), pitch));
    }
  }
}

// The Pattern block (bit x of row y picks c1) writes nothing outside its 8x8 block.
TEST(FastPaths, PatternBlock) {
  std::mt19937 rng(11);
  const ptrdiff_t pitch = 21;
  for (u32 trial = 0; trial < 200; ++trial) {
    u8 rows[8];
    for (u8& v : rows) v = u8(rng());
    if (trial == 0) memset(rows, 0, 8);
    if (trial == 1) memset(rows, 0xFF, 8);
    const u8 c0 = u8(rng()), c1 = trial == 2 ? c0 : u8(rng());
    std::vector<u8> fast(pitch * 11, 0x5A), model(pitch * 11, 0x5A), scalar(pitch * 11, 0x5A);
    VideoDecPatternBlock(rows, c0, c1, fast.data() + pitch + 3, pitch);
    VideoDecPatternBlockScalar(rows, c0, c1, scalar.data() + pitch + 3, pitch);
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 8; ++x) model[(y + 1) * pitch + x + 3] = (rows[y] >> x) & 1 ? c1 : c0;
    ASSERT_TRUE(
        SameBytes("VideoDecPatternBlock", Shape()("trial", trial), fast.data(), model.data(), fast.size(), pitch));
    ASSERT_TRUE(SameBytes("VideoDecPatternBlockScalar", Shape()("trial", trial), scalar.data(), model.data(),
                          scalar.size(), pitch));
  }
}

}  // namespace
