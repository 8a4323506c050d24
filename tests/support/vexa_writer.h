// Test-only writer of Vexa containers: header, track table, index and packets with given bytes.
#ifndef TESTS_SUPPORT_VEXA_WRITER_H
#define TESTS_SUPPORT_VEXA_WRITER_H

#include <string>
#include <vector>

#include "qor_types.h"

struct TestTrack {
  u32 MaxDecodedBytes = 0;
  u32 Format = 0;
  u32 Id = 0;
};

struct TestAudioPacket {
  bool Present = false;  // false: PacketSize 0
  u32 DecodedBytes = 0;
  std::vector<u8> Blocks;
};

struct TestFrame {
  bool Key = true;
  std::vector<TestAudioPacket> Audio;  // one per track; missing ones are empty packets
  std::vector<u8> Video;               // the whole VideoPacket
};

struct TestMovie {
  char Version = 'i';
  u32 Width = 16;
  u32 Height = 16;
  u32 RateNum = 10;
  u32 RateDen = 1;
  u32 VideoFlags = 0;
  u32 IndexFrameCount = 0;   // 0: as many as frames
  u32 FrameCountField = ~0u; // ~0: the number of frames
  u32 LargestField = ~0u;    // ~0: the largest packet
  std::vector<TestTrack> Tracks;
  std::vector<TestFrame> Frames;
};

// The VideoPacket of version i (LumaLength word) or older (no length word), with an alpha
// plane when given.
std::vector<u8> ComposeVideoPacket(char version, const std::vector<u8>& alpha, const std::vector<u8>& y,
                                   const std::vector<u8>& chroma1, const std::vector<u8>& chroma2);

std::vector<u8> BuildVexaFile(const TestMovie& movie);

// Offsets of the file's index entries (bit 0 cleared).
u32 TestIndexOffset(const std::vector<u8>& file, u32 trackCount, u32 entry);

bool WriteTestFile(const std::string& path, const std::vector<u8>& bytes);
// A file whose first `offset` bytes are a hole (zeros; sparse where the file system allows)
// followed by `bytes`: for positions beyond 2 and 4 GB without writing gigabytes.
bool WriteTestFileAt(const std::string& path, u64 offset, const std::vector<u8>& bytes);
// Cuts a file to `size` bytes, also while the file is open elsewhere with write sharing.
bool CutTestFile(const std::string& path, u64 size);
// A handle for MovieOpenFlags 0x800000 that lets CutTestFile cut the file while it is open
// (null on failure); close it with FileCloseHandle.
void* OpenTestFileShared(const std::string& path);
std::string TestTempPath(const std::string& name);

#endif
