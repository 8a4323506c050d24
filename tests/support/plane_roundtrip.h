// Shared by the plane round-trip test and fuzz target: random valid block decisions of every
// type for a plane, and a check that the decoder reads back exactly what the writer wrote.
// Module qor_test_plane_roundtrip (links with the plane writer and the video decoder).
#ifndef TESTS_SUPPORT_PLANE_ROUNDTRIP_H
#define TESTS_SUPPORT_PLANE_ROUNDTRIP_H

#include <stddef.h>

#include <vector>

#include "compressor/encoder_records.h"
#include "qor_types.h"

// A small deterministic source of choices (a byte string when fuzzing, a seed otherwise).
struct ChoiceSource {
  const u8* Data;
  size_t Size, Pos;
  u64 State;
  u32 Next(u32 bound);  // 0 .. bound-1
};

struct RoundTripPlane {
  u32 Width, Height;
  std::vector<u8> Source, Reference;
  std::vector<BlockDecision> Decisions;
};

// Samples of one of three styles: noise, smooth with edges, hard black-white blocks.
void FillPlaneSamples(ChoiceSource& c, std::vector<u8>& plane, u32 width, u32 height);

// Chooses a type and parameter for a decision, as the bit allocation would.
void SetChoice(BlockDecision& d, u32 type, u32 parameter);

// Random decisions of every type; `key` leaves out the types that need a reference.
void RandomDecisions(ChoiceSource& c, RoundTripPlane& p, bool key);

struct RoundTripResult {
  u32 Bytes;          // written size (0: the writer failed)
  bool SameEnd;       // the decoder stopped at the written size
  bool SamePlane;     // the decoded plane equals the writer's reconstruction
  bool Overrun;
  std::vector<u8> Stream, Written, Decoded;
};

// Decodes a plane bitstream with the decoder's plane entry; returns where it stopped.
const u8* DecodePlane(const RoundTripPlane& p, bool key, const u8* stream, u32 bytes,
                      std::vector<u8>& decoded, u32* overrun);

// Writes the plane with its decisions and decodes it again.
RoundTripResult RoundTrip(RoundTripPlane& p, bool key);

#endif
