/*
 * Walks an AVI file's nested chunks and collects stream headers, formats and movie chunks into a
 * RiffAvi. CheckRiffAvi tests the outer RIFF frame and then hands its inside to Walker, which
 * calls itself for each LIST. The first error text set ends the walk at every level, so what was
 * collected before it may be partial.
 */
#include "tests/support/riff_checker.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened before the shift, so that a set high bit does not end up in the sign
  // of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

std::string Id(const std::vector<uint8_t>& b, size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

struct Walker {
  const std::vector<uint8_t>& b;
  RiffAvi& out;

  // Walks the chunks of [begin, end); `list` names the enclosing list.
  void Chunks(size_t begin, size_t end, const std::string& list) {
    size_t at = begin;
    while (at + 8 <= end && out.error.empty()) {
      const std::string id = Id(b, at);
      const uint32_t size = U32(b, at + 4);
      const size_t data = at + 8;
      // The loop condition keeps data at or below end, so this subtraction cannot wrap.
      if (size > end - data) {
        out.error = "chunk " + id + " at " + std::to_string(at) + " runs past its parent";
        return;
      }
      if (id == "LIST") {
        if (size < 4) {
          out.error = "LIST too short";
          return;
        }
        const std::string kind = Id(b, data);
        if (kind == "strl") out.streams.emplace_back();
        Chunks(data + 4, data + size, kind);
      } else if (id == "strh" && list == "strl" && size >= 48) {
        RiffStream& s = out.streams.back();
        s.type = Id(b, data);
        s.handler = Id(b, data + 4);
        s.scale = U32(b, data + 20);
        s.rate = U32(b, data + 24);
        s.initialFrames = U32(b, data + 16);
        s.length = U32(b, data + 32);
        s.sampleSize = U32(b, data + 44);
      } else if (id == "strf" && list == "strl") {
        out.streams.back().format.assign(b.begin() + data, b.begin() + data + size);
      } else if (list == "movi" && id != "JUNK") {
        out.movie.push_back({id, std::vector<uint8_t>(b.begin() + data, b.begin() + data + size)});
      } else if (id == "idx1") {
        out.hasIndex = true;
      }
      // Chunks start on even offsets: a size of 5 moves on by 8 + 5 + 1 = 14.
      at = data + size + (size & 1);
    }
    if (out.error.empty() && at < end && end - at >= 8) out.error = "stray bytes in " + list;
  }
};

}  // namespace

RiffAvi CheckRiffAvi(const std::vector<uint8_t>& file) {
  RiffAvi out;
  if (file.size() < 12 || Id(file, 0) != "RIFF" || Id(file, 8) != "AVI ") {
    out.error = "not a RIFF AVI file";
    return out;
  }
  // The stored size leaves out the RIFF tag and the size word itself, hence the 8.
  const size_t riffEnd = U32(file, 4) + size_t(8);
  if (riffEnd > file.size()) {
    out.error = "RIFF size " + std::to_string(U32(file, 4)) + " for a file of " +
                std::to_string(file.size());
    return out;
  }
  // Video for Windows may leave zero bytes behind the RIFF (wine leaves 28).
  for (size_t i = riffEnd; i < file.size(); ++i)
    if (file[i]) {
      out.error = "data behind the RIFF at " + std::to_string(i);
      return out;
    }
  out.trailing = file.size() - riffEnd;
  Walker{file, out}.Chunks(12, riffEnd, "AVI ");
  return out;
}
