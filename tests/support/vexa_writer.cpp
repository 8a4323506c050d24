/*
 * Lays out Vexa files in memory as byte vectors and writes, cuts and opens files on disk.
 * BuildVexaFile makes the packets first, because the index and the header need their sizes, then
 * emits header, track tables, index and packets in the order its offsets assume. The disk
 * functions share no state with it and report failure as false or null.
 */
#include "tests/support/vexa_writer.h"

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define QOR_PID _getpid
#else
#include <sys/types.h>
#include <unistd.h>
#define QOR_PID getpid
#endif

#include <algorithm>

#include "decoder/vexa_format.h"

namespace {

void Put32(std::vector<u8>& out, u32 v) {
  u8 b[4];
  WriteLe32(b, v);
  out.insert(out.end(), b, b + 4);
}

void Append(std::vector<u8>& out, const std::vector<u8>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Every track of the movie gets a size word, 0 when it has no audio in this frame. The size counts
// the DecodedBytes word but not itself: 10 bytes of blocks give 14 and take up 18 bytes. Audio
// entries beyond the movie's tracks are dropped.
std::vector<u8> FramePacket(const TestMovie& m, const TestFrame& f) {
  std::vector<u8> packet;
  for (size_t t = 0; t < m.Tracks.size(); t++) {
    if (t < f.Audio.size() && f.Audio[t].Present) {
      Put32(packet, u32(4 + f.Audio[t].Blocks.size()));
      Put32(packet, f.Audio[t].DecodedBytes);
      Append(packet, f.Audio[t].Blocks);
    } else {
      Put32(packet, 0);
    }
  }
  Append(packet, f.Video);
  return packet;
}

}  // namespace

std::vector<u8> ComposeVideoPacket(char version, const std::vector<u8>& alpha, const std::vector<u8>& y,
                                   const std::vector<u8>& chroma1, const std::vector<u8>& chroma2) {
  std::vector<u8> out;
  if (!alpha.empty()) {
    // The length is the distance from this word's start to the plane after it: 10 bytes of alpha
    // give 14.
    Put32(out, u32(4 + alpha.size()));
    Append(out, alpha);
  }
  if (version == 'i') Put32(out, u32(4 + y.size()));
  Append(out, y);
  Append(out, chroma1);
  Append(out, chroma2);
  return out;
}

std::vector<u8> BuildVexaFile(const TestMovie& m) {
  u32 frames = u32(m.Frames.size());
  u32 indexCount = m.IndexFrameCount ? m.IndexFrameCount : frames;
  u32 tracks = u32(m.Tracks.size());
  std::vector<std::vector<u8>> packets;
  u32 largest = 0;
  for (const TestFrame& f : m.Frames) {
    packets.push_back(FramePacket(m, f));
    // Packet offsets share their word with the key-frame bit: packets have even sizes.
    if (packets.back().size() % 2) abort();
    largest = std::max(largest, u32(packets.back().size()));
  }
  // Offset of the first packet. The index holds one entry more than its frame count, so that the
  // last packet's end can be read as well: 3 frames take 16 bytes.
  u64 offset = VexaIndexOffset(tracks) + 4ull * (u64(indexCount) + 1);
  std::vector<u32> index;
  for (u32 k = 0; k < frames; k++) {
    index.push_back(u32(offset) | (m.Frames[k].Key ? kIndexKeyFrame : 0));
    offset += packets[k].size();
  }
  while (index.size() < indexCount + 1u) index.push_back(u32(offset));

  VexaFileHeader h = {};
  h.Magic[0] = 'V';
  h.Magic[1] = 'X';
  h.Magic[2] = 'A';
  h.Magic[3] = u8(m.Version);
  // By now offset has moved past every packet, so it equals the size of the whole file.
  h.FileSizeMinus8 = u32(offset - 8);
  // Only ~0 selects the real count, so a test can store any other value, 0 included, that
  // contradicts the frames.
  h.FrameCount = m.FrameCountField == ~0u ? frames : m.FrameCountField;
  h.LargestFrameSize = m.LargestField == ~0u ? largest : m.LargestField;
  h.IndexFrameCount = indexCount;
  h.Width = m.Width;
  h.Height = m.Height;
  h.FrameRateNum = m.RateNum;
  h.FrameRateDen = m.RateDen;
  h.VideoFlags = m.VideoFlags;
  h.AudioTrackCount = tracks;

  std::vector<u8> file(kVexaHeaderBytes);
  VexaFormatHeader(h, file.data());
  // The track table is stored by field, not by track: all sizes, then all formats, then all ids.
  for (const TestTrack& t : m.Tracks) Put32(file, t.MaxDecodedBytes);
  for (const TestTrack& t : m.Tracks) Put32(file, t.Format);
  for (const TestTrack& t : m.Tracks) Put32(file, t.Id);
  for (u32 e : index) Put32(file, e);
  for (const auto& p : packets) Append(file, p);
  return file;
}

// The entry equal to the index frame count gives the end of the last packet. Nothing checks the
// range.
u32 TestIndexOffset(const std::vector<u8>& file, u32 trackCount, u32 entry) {
  return IndexOffset(ReadLe32(file.data() + VexaIndexOffset(trackCount) + 4ull * entry));
}

bool WriteTestFile(const std::string& path, const std::vector<u8>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the condition so that it also runs after a short write; buffered
  // bytes may fail only here.
  return fclose(f) == 0 && ok;
}

// Opening empties an existing file, so the seek goes past its end and the write leaves the hole.
// With empty `bytes` the file stays at length 0, as a seek alone does not extend it.
bool WriteTestFileAt(const std::string& path, u64 offset, const std::vector<u8>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
#if defined(_WIN32)
  bool ok = _fseeki64(f, s64(offset), SEEK_SET) == 0;
#else
  bool ok = fseeko(f, off_t(offset), SEEK_SET) == 0;
#endif
  ok = ok && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool CutTestFile(const std::string& path, u64 size) {
#if defined(_WIN32)
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(size);
  // SetEndOfFile cuts at the current position, so the pointer has to move first.
  bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  return CloseHandle(h) && ok;
#else
  return truncate(path.c_str(), off_t(size)) == 0;
#endif
}

void* OpenTestFileShared(const std::string& path) {
#if defined(_WIN32)
  // Sharing for writing is what lets CutTestFile open the same file with GENERIC_WRITE later.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
#else
  return fopen(path.c_str(), "rb");
#endif
}

// Only composes a path: process 42 and "a.vxa" give "/tmp/42_a.vxa" when TEST_TMPDIR is unset
// outside Windows. The same name gives the same path again within one process.
std::string TestTempPath(const std::string& name) {
  const char* dir = getenv("TEST_TMPDIR");
#if defined(_WIN32)
  if (!dir) dir = getenv("TEMP");
  std::string sep = "\\";
#else
  if (!dir) dir = "/tmp";
  std::string sep = "/";
#endif
  if (!dir) dir = ".";
  // The process id keeps test programs that run at once (other build trees too) apart.
  return std::string(dir) + sep + std::to_string(QOR_PID()) + "_" + name;
}
