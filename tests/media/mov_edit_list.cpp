// The movie box is rebuilt child by child with new sizes; as it comes after the media data,
// no chunk offset moves.
#include "tests/media/mov_edit_list.h"

#include <string.h>

#include "tests/support/mov_writer.h"

namespace {

// Builds edit lists and puts them into one track of a movie file held in memory. Boxes are split
// into type and payload one level at a time, the chosen track's children are changed, and the
// levels are joined again from the inside out, which gives each box its new size. A file that does
// not have the expected shape yields an empty vector.
u32 Be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

struct Child {
  u32 type;
  std::vector<u8> payload;
};

// The boxes of a payload (32-bit sizes); false when one does not fit.
bool Children(const u8* data, size_t size, std::vector<Child>* out) {
  for (size_t at = 0; at < size;) {
    if (size - at < 8) return false;
    const u32 n = Be32(data + at);
    // A size below 8 cannot cover the box's own header; refusing it also keeps a size of 0 from
    // looping for ever.
    if (n < 8 || n > size - at) return false;
    out->push_back(Child{Be32(data + at + 4), std::vector<u8>(data + at + 8, data + at + n)});
    at += n;
  }
  return true;
}

std::vector<u8> Join(const std::vector<Child>& children) {
  std::vector<u8> out;
  for (const Child& c : children) {
    char type[5] = {char(c.type >> 24), char(c.type >> 16), char(c.type >> 8), char(c.type), 0};
    const std::vector<u8> box = TestBox(type, c.payload);
    out.insert(out.end(), box.begin(), box.end());
  }
  return out;
}

}  // namespace

std::vector<u8> EditList(const std::vector<TestEdit>& edits, u32 version) {
  std::vector<u8> elst = {u8(version), 0, 0, 0};
  auto put = [&](u64 v, int bytes) {
    // Highest byte first. A mediaTime of -1 comes out as FF in each byte at either width.
    for (int i = bytes - 1; i >= 0; --i) elst.push_back(u8(v >> (8 * i)));
  };
  put(edits.size(), 4);
  for (const TestEdit& e : edits) {
    put(e.duration, version == 1 ? 8 : 4);
    put(u64(e.mediaTime), version == 1 ? 8 : 4);
    put(u32(e.rate), 4);
  }
  return TestBox("edts", TestBox("elst", elst));
}

std::vector<u8> TestWithEditList(const std::vector<u8>& file, size_t track, const std::vector<u8>& edts) {
  std::vector<Child> top;
  if (!Children(file.data(), file.size(), &top) || top.empty() || top.back().type != TestFourCC("moov"))
    return {};
  std::vector<Child> moov;
  if (!Children(top.back().payload.data(), top.back().payload.size(), &moov)) return {};
  size_t seen = 0;
  for (Child& c : moov) {
    // seen goes up only for track boxes, as || skips the second test for others, so track counts
    // from 0 among the tracks alone.
    if (c.type != TestFourCC("trak") || seen++ != track) continue;
    std::vector<Child> trak, kept;
    if (!Children(c.payload.data(), c.payload.size(), &trak)) return {};
    for (Child& t : trak) {
      if (t.type == TestFourCC("edts")) continue;
      kept.push_back(t);
      // The new list goes right after the track header. An empty edts adds nothing, so the call
      // then just removes the list the track had.
      if (t.type == TestFourCC("tkhd") && !edts.empty()) {
        std::vector<Child> added;
        if (!Children(edts.data(), edts.size(), &added)) return {};
        kept.insert(kept.end(), added.begin(), added.end());
      }
    }
    c.payload = Join(kept);
    top.back().payload = Join(moov);
    return Join(top);
  }
  return {};
}
