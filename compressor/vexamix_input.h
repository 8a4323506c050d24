// The parts of the audio mixer that only compute: the checks of the Vexa file it copies (every
// size it takes from the input is checked before it is used), the split of a frame packet into
// its audio packets and its video packet, the plan of the output's track slots and the leading
// silence of new audio.
#ifndef COMPRESSOR_VEXAMIX_INPUT_H
#define COMPRESSOR_VEXAMIX_INPUT_H

#include "decoder/vexa_format.h"
#include "qor_types.h"

// Header fields the copy relies on: a Vexa magic, FrameCount at most IndexFrameCount, a track
// count a reader accepts, a non-zero frame rate (the new one when given, else the file's) and a
// track table and index that lie inside the dataBytes bytes of the file from the header on.
bool MixCheckHeader(const VexaFileHeader& h, u32 newRateNum, u32 newRateDen, u64 dataBytes);

// Index entries 0..FrameCount (key bits ignored): the first at or after the end of the index,
// none smaller than the one before, all inside dataBytes. *largest receives the largest packet.
bool MixCheckIndex(const VexaFileHeader& h, const u32* index, u64 dataBytes, u32* largest);

// Splits one FramePacket of `size` bytes: audioBytes[t] receives the bytes of track t's
// AudioPacket (its PacketSize word and what follows), in table order; *videoOffset where the
// VideoPacket starts. False when an AudioPacket runs past the end of the frame.
bool MixSplitPacket(const u8* packet, u32 size, u32 trackCount, u32* audioBytes, u32* videoOffset);

// What becomes of one output slot.
enum MixSlotKind : u32 {
  kMixKept,      // an input track copied packet by packet
  kMixReplaced,  // an input track whose packets are encoded from the description's PCM
  kMixRemoved,   // an input track left out
  kMixAdded,     // a new track encoded from the description's PCM
  kMixIgnored,   // a description without a callback for an ID the input lacks
};

struct MixSlotPlan {
  u32 Kind;         // MixSlotKind
  u32 InputTrack;   // the input track of the slot, or kMixNone
  u32 Description;  // the description that decided the slot, or kMixNone
};

const u32 kMixNone = 0xFFFFFFFFu;

// What the plan needs of a caller's track description.
struct MixDescription {
  u32 TrackId;
  u32 HasCallback;  // non-zero when the description carries a PCM callback
};

// Plans inputTracks + count slots: first one per input track in table order (decided by the
// first description with its ID that no earlier track took: replaced with a callback, removed
// without; kept without any), then one per description not applied to an input track, in
// order (added with a callback, ignored without). Returns the number of output tracks (kept,
// replaced and added).
u32 MixPlanSlots(const u32* inputIds, u32 inputTracks, const MixDescription* descriptions,
                 u32 count, MixSlotPlan* slots);

// Bytes of silence in front of new audio: audio start s > 0 puts it at frame s (1-based), so
// (s - 1) frames' worth of PCM at the given rate; -m gives m milliseconds; 0 none. Rounded down
// to a multiple of 4 bytes; at most 0xFFFFFFFC.
u32 MixLeadingSilence(s32 audioStart, u32 bytesPerSecond, u32 rateNum, u32 rateDen);

#endif
