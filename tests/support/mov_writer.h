// Test-only writer of small movie files in the ISO base-media box layout: a file-type box,
// one media-data box with every sample, and the movie box (after the data by default) with one
// track box per track. Options make the variants the reader must handle or refuse.
#ifndef TESTS_SUPPORT_MOV_WRITER_H
#define TESTS_SUPPORT_MOV_WRITER_H

#include <string>
#include <vector>

#include "qor_types.h"

u32 TestFourCC(const char* s);

struct TestMovTrack {
  u32 Handler = TestFourCC("vide");
  u32 Format = TestFourCC("raw ");
  bool Enabled = true;
  u32 DisplayWidth = 0, DisplayHeight = 0;  // 0: the picture size
  u32 MediaTimeScale = 600;
  u32 HeaderVersion = 0;  // tkhd and mdhd version
  // Pictures: each sample's bytes, and each sample's duration (missing ones: SampleDuration).
  u32 Width = 0, Height = 0, Depth = 24;
  std::vector<std::vector<u8>> Samples;
  std::vector<u32> Durations;
  u32 SampleDuration = 20;
  u32 SamplesPerChunk = 1;
  bool SizeTable = false;  // a size per sample even when all are equal
  // Sound: the stored sample bytes (stts gives one unit per frame at MediaTimeScale).
  u32 Channels = 0, Bits = 0, Rate = 0;
  std::vector<u8> Sound;
  u32 FramesPerChunk = 4096;
  bool SoundSizeIsOne = true;  // the sample size field 1, as movie writers store PCM
  u32 SoundVersion = 0;
  bool Wide = false;  // co64 instead of stco
  // Raw boxes put into the track box after the track header (an edit list, say).
  std::vector<u8> ExtraTrackBoxes;
  // A data reference that is not in this file.
  bool ExternalData = false;
};

struct TestMovMovie {
  u32 TimeScale = 600;
  u32 Duration = 0;  // 0: the longest track in movie time
  bool MovieFirst = false;
  u32 HeaderVersion = 0;  // mvhd version
  std::vector<TestMovTrack> Tracks;
};

std::vector<u8> BuildMovFile(const TestMovMovie& movie);

// One box: size, type, payload.
std::vector<u8> TestBox(const char* type, const std::vector<u8>& payload);

// A picture track of `frames` samples of width x height; sample i has every pixel
// TestPixel(i, x, y) (red, green, blue and for 32 bits alpha first).
TestMovTrack TestPictureTrack(u32 width, u32 height, u32 depth, u32 frames);
u32 TestPixelArgb(u32 frame, u32 x, u32 y);

// A PCM track of the given format; the stored bytes run 0, 1, 2, ... modulo 251.
TestMovTrack TestSoundTrack(u32 format, u32 channels, u32 bits, u32 rate, u32 frames);

#endif
