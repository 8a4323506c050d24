// LZW both ways: hand-packed code streams show when each flavour widens its codes; random data
// round-trips through every code size; bad codes are refused.
#include <gtest/gtest.h>

#include "media/imaging/kit_lzw.h"
#include "tests/media/imaging/kit_test_support.h"

namespace {

// Packs (code, width) pairs from the least or the most significant bit of each byte.
std::vector<u8> Pack(const std::vector<std::pair<u32, u32>>& codes, bool msbFirst) {
  std::vector<u8> out;
  u64 acc = 0;
  u32 bits = 0;
  for (auto [code, width] : codes) {
    for (u32 i = 0; i < width; i++) {
      const u32 bit = msbFirst ? (code >> (width - 1 - i)) & 1 : (code >> i) & 1;
      acc |= static_cast<u64>(bit) << (msbFirst ? 7 - bits : bits);
      if (++bits == 8) {
        out.push_back(static_cast<u8>(acc));
        acc = 0;
        bits = 0;
      }
    }
  }
  if (bits) out.push_back(static_cast<u8>(acc));
  return out;
}

struct Collect {
  std::vector<u8> got;
  static bool Put(void* c, const u8* b, u32 n) {
    static_cast<Collect*>(c)->got.insert(static_cast<Collect*>(c)->got.end(), b, b + n);
    return true;
  }
};

s32 Decode(const std::vector<u8>& data, u32 minCode, LzwFlavour f, std::vector<u8>* out) {
  Collect c;
  s32 r = LzwDecode(ViewOf(data, data.size()), minCode, f, KitSink{&c, Collect::Put});
  *out = c.got;
  return r;
}

TEST(KitLzw, GifWidensWhenTheTableReachesAPowerOfTwo) {
  // Code size 2: clear 4, end 5, entries from 6. Codes 6 ("1 1") and 7 ("1 1") fill the 3-bit
  // table to 8 entries, so the next code is read with 4 bits.
  const auto data = Pack({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {6, 4}, {2, 4}, {5, 4}}, false);
  std::vector<u8> out;
  ASSERT_EQ(Decode(data, 2, LzwFlavour::kGif, &out), KIT_OK);
  EXPECT_EQ(out, (std::vector<u8>{1, 1, 1, 1, 1, 1, 2}));
}

TEST(KitLzw, TiffWidensOneEntryEarly) {
  // Code size 8: 254 literals take the table from 258 to 511 entries; TIFF reads the next code
  // with 10 bits already (GIF would wait for 512).
  std::vector<std::pair<u32, u32>> codes = {{256, 9}};
  std::vector<u8> want;
  for (u32 i = 0; i < 254; i++) {
    codes.push_back({i, 9});
    want.push_back(static_cast<u8>(i));
  }
  codes.push_back({254, 10});
  want.push_back(254);
  codes.push_back({257, 10});
  std::vector<u8> out;
  ASSERT_EQ(Decode(Pack(codes, true), 8, LzwFlavour::kTiff, &out), KIT_OK);
  EXPECT_EQ(out, want);
  // GIF keeps 9 bits for that code and widens only for the end code after it.
  codes[255].second = 9;
  codes[256].second = 10;
  ASSERT_EQ(Decode(Pack(codes, false), 8, LzwFlavour::kGif, &out), KIT_OK);
  EXPECT_EQ(out, want);
}

TEST(KitLzw, RoundTripsEveryCodeSizeThroughTableResets) {
  for (LzwFlavour f : {LzwFlavour::kGif, LzwFlavour::kTiff}) {
    for (u32 minCode = 2; minCode <= 8; minCode++) {
      SCOPED_TRACE(testing::Message() << (f == LzwFlavour::kGif ? "GIF" : "TIFF") << " code size " << minCode);
      std::vector<u8> src;
      u32 s = minCode * 7919;
      for (u32 i = 0; i < 40000; i++) {
        s = s * 1103515245u + 12345u;
        // Runs and noise: long strings and a table that fills many times.
        const u32 v = (i / 500) % 2 ? (s >> 20) : (i / 37);
        src.push_back(static_cast<u8>(v & ((1u << minCode) - 1)));
      }
      OutBuffer codes;
      LzwEncode(src.data(), src.size(), minCode, f, &codes);
      std::vector<u8> data(codes.Data(), codes.Data() + codes.Size()), out;
      ASSERT_EQ(Decode(data, minCode, f, &out), KIT_OK);
      EXPECT_TRUE(out == src);
    }
  }
}

TEST(KitLzw, BadCodesAreRefused) {
  std::vector<u8> out;
  // A code two past the table.
  EXPECT_EQ(Decode(Pack({{4, 3}, {1, 3}, {7, 3}}, false), 2, LzwFlavour::kGif, &out), KIT_ERR_CODING);
  // A string code right after the clear code.
  EXPECT_EQ(Decode(Pack({{4, 3}, {6, 3}}, false), 2, LzwFlavour::kGif, &out), KIT_ERR_CODING);
  // A code size the formats never use.
  EXPECT_EQ(Decode({0}, 9, LzwFlavour::kGif, &out), KIT_ERR_CODING);
}

}  // namespace
