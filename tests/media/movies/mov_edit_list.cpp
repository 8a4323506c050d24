// The movie box is rebuilt child by child with new sizes; as it comes after the media data,
// no chunk offset moves. The track's header then says how long its edits last, and the movie
// header how long its longest track lasts, as movie makers write them.
#include "tests/media/movies/mov_edit_list.h"

#include <string.h>

#include "tests/support/mov_writer.h"

namespace {

u32 Be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
u64 Be64(const u8* p) { return u64(Be32(p)) << 32 | Be32(p + 4); }

// The duration field of a movie or track header: its offset in the payload by version.
u64 DurationAt(const std::vector<u8>& payload, size_t v0, size_t v1) {
  if (payload.size() < v1 + 8) return 0;
  return payload[0] == 1 ? Be64(&payload[v1]) : Be32(&payload[v0]);
}

void SetDurationAt(std::vector<u8>* payload, size_t v0, size_t v1, u64 duration) {
  if (payload->size() < v1 + 8) return;
  const bool wide = (*payload)[0] == 1;
  const size_t at = wide ? v1 : v0;
  for (int i = wide ? 7 : 3, k = 0; i >= 0; --i, ++k) (*payload)[at + k] = u8(duration >> (8 * i));
}

const size_t kMovieDurationV0 = 16, kMovieDurationV1 = 24;
const size_t kTrackDurationV0 = 20, kTrackDurationV1 = 28;

// The summed durations of an 'edts' box's edits.
u64 EditsDuration(const std::vector<u8>& edts) {
  if (edts.size() < 24) return 0;
  const u8* elst = edts.data() + 16;  // edts header, elst header
  const u32 version = elst[0], count = Be32(elst + 4);
  u64 total = 0;
  for (u32 i = 0; i < count; ++i) {
    const size_t at = 8 + size_t(i) * (version == 1 ? 20 : 12);
    if (16 + at + (version == 1 ? 8 : 4) > edts.size()) break;
    total += version == 1 ? Be64(elst + at) : Be32(elst + at);
  }
  return total;
}

struct Child {
  u32 type;
  std::vector<u8> payload;
};

// The boxes of a payload (32-bit sizes); false when one does not fit.
bool Children(const u8* data, size_t size, std::vector<Child>* out) {
  for (size_t at = 0; at < size;) {
    if (size - at < 8) return false;
    const u32 n = Be32(data + at);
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
  bool replaced = false;
  u64 longest = 0;
  for (Child& c : moov) {
    if (c.type != TestFourCC("trak")) continue;
    std::vector<Child> trak, kept;
    if (!Children(c.payload.data(), c.payload.size(), &trak)) return {};
    const bool edited = seen++ == track;
    for (Child& t : trak) {
      if (edited && t.type == TestFourCC("edts")) continue;
      if (t.type == TestFourCC("tkhd")) {
        if (edited && !edts.empty())
          SetDurationAt(&t.payload, kTrackDurationV0, kTrackDurationV1, EditsDuration(edts));
        const u64 duration = DurationAt(t.payload, kTrackDurationV0, kTrackDurationV1);
        longest = duration > longest ? duration : longest;
      }
      kept.push_back(t);
      if (edited && t.type == TestFourCC("tkhd") && !edts.empty()) {
        std::vector<Child> added;
        if (!Children(edts.data(), edts.size(), &added)) return {};
        kept.insert(kept.end(), added.begin(), added.end());
      }
    }
    c.payload = Join(kept);
    replaced = replaced || edited;
  }
  if (!replaced) return {};
  for (Child& c : moov)
    if (c.type == TestFourCC("mvhd")) SetDurationAt(&c.payload, kMovieDurationV0, kMovieDurationV1, longest);
  top.back().payload = Join(moov);
  return Join(top);
}
