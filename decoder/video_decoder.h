// The video plane decoder: turns each plane bitstream of a frame's video packet into the next
// set of Y, chroma and alpha planes and marks the changed-block map. Its stages, each a file
// of decoder/: the code tables and their looks (video_symbols), the bundle refills
// (video_bundles), the block reconstruction (video_blocks) and the row scan with its Skip
// runs (video_rows), over the kernels of video_kernels.h; video_decoder.cpp drives a plane
// and a frame through them.
#ifndef DECODER_VIDEO_DECODER_H
#define DECODER_VIDEO_DECODER_H

#include "decoder/codec_tables.h"
#include "decoder/planes.h"
#include "qor_types.h"

// Types of an 8x8 block; 10 and 11 draw nothing.
enum BlockType : u32 {
  kBlockSkip = 0,
  kBlockScaled = 1,
  kBlockMotionCopy = 2,
  kBlockRunFill = 3,
  kBlockMotionResidue = 4,
  kBlockIntraDct = 5,
  kBlockFill = 6,
  kBlockInterDct = 7,
  kBlockPattern = 8,
  kBlockRaw = 9,
};

// Plane kinds: Y and alpha mark 2x2 blocks per changed-map entry, chroma one block.
enum : u32 { kPlaneKindLuma = 1, kPlaneKindChroma = 2 };

// Byte sizes of the nine bundle buffers (BundleKind order, each a multiple of 4) for planes up
// to `width` pixels wide. MovieOpen plans them for the display width rounded up to 16.
void VideoDecPlanBundles(u32 width, u32 sizes[kBundleKindCount]);

// One plane bitstream to decode and the plane it goes into.
struct VideoPlaneJob {
  const u8* Start;  // word aligned
  const u8* End;    // the stream may not be read at or past it
  u8* Dst;          // receives the plane
  const u8* Ref;    // the previous frame's plane (may equal Dst)
  u32 Width, Height;  // of both planes, multiples of 8
  ptrdiff_t Pitch;
  u8* ChangedMap;
  u32 BlocksPerRow;  // of ChangedMap
  u32 PlaneKind;
  u8* const* Bundles;  // kBundleKindCount buffers of the sizes VideoDecPlanBundles gives for Width
  u32 OpenFlags;
};

// Decodes the job's plane bitstream. Sets changed-map entries of drawn blocks and adds Skip
// blocks over unchanged entries to *counter. Returns where the next plane starts (never past
// End); *overrun (when given) is set to 1 when the stream ended early and decoding stopped.
const u8* VideoDecPlane(const VideoPlaneJob& job, u32* counter, u32* overrun = nullptr);

// Decodes one video packet (packetBytes long) into the next plane set of `planes` and makes it
// current. openFlags are the movie's MovieOpenFlags (version bits included), videoFlags the
// file's VexaVideoFlags. Returns the approximate count of 16x16 areas no plane changed.
u32 VideoDecFrame(PlaneBuffers* planes, u32 openFlags, u8* changedMap, u32 blocksPerRow,
                  const u8* packet, size_t packetBytes,
                  u8* const bundles[kBundleKindCount], u32 videoFlags);

#endif
