// Two-pass resampling of 32-bit frames (scaling and softening). Each axis has a list of
// contributions per destination index, built once per context from one of three kernels;
// a frame is filtered horizontally a source row at a time, then vertically.
#ifndef MEDIA_FILTERS_RESAMPLER_H
#define MEDIA_FILTERS_RESAMPLER_H

#include <stddef.h>

#include "media/filters/pixel_fetch.h"
#include "qor_types.h"

// The GFile's resampling filter numbers.
enum ResampleFilter : u32 {
  kResampleCubic = 0,     // BC-spline, B = C = 1/3, support 2
  kResampleTriangle = 1,  // support 1
  kResampleBox = 2,       // support 1/2
};

double ResampleKernel(u32 filter, double x);
double ResampleSupport(u32 filter);

struct ResampleTap {
  double Weight;
  u32 Source;  // source index, already mirrored into the picture
};

// The contributions of one axis: destination index i takes Counts[i] taps from
// Taps + i x Stride; the weights of each index sum to 1.
struct ResampleAxis {
  u32 Size, SourceSize, Stride;
  u32* Counts;
  ResampleTap* Taps;
};

// Builds the list for sourceSize -> size (both at least 1); false when a block cannot be had.
bool ResampleAxisBuild(ResampleAxis* axis, u32 filter, u32 sourceSize, u32 size);
void ResampleAxisFree(ResampleAxis* axis);

// A resampling context: both axes and the rows it works in. One block for the context and its
// work rows, one per axis list.
struct Resampler {
  u32 Filter;
  u32 SourceWidth, SourceHeight, Width, Height;
  ResampleAxis Columns, Rows;
  double* SourceRow;   // one fetched source row, 4 channels per pixel
  double* Filtered;    // CacheRows horizontally filtered source rows, Width x 4 channels each
  double* Sum;         // the destination row being summed, Width x 4 channels
  u32* Fetched;        // one source row as fetched
  s32* CacheTag;       // the source row each filtered row holds, -1 for none
  u32 CacheRows;
};

// Null when a size is 0 or a block cannot be allocated.
Resampler* ResamplerCreate(u32 filter, u32 sourceWidth, u32 sourceHeight, u32 width,
                           u32 height);
void ResamplerFree(Resampler* r);

// Reads SourceWidth x SourceHeight pixels of source and writes Width x Height 0xAARRGGBB
// pixels, rows dstPitch bytes apart. Source and destination must not overlap.
void Resample(Resampler* r, u32* dst, ptrdiff_t dstPitch, const FrameRows* source);

// A channel sum as a byte: 0 at or below 0, 255 from 254.5, else the nearest integer to
// v + 0.499999 (a single-precision constant).
u32 ResampleChannelByte(double v);
// count pixels of four channel sums (blue, green, red, alpha) into 0xAARRGGBB words, each
// channel by the rule above.
void ResampleSumsToPixels(const double* sums, u32 count, u32* out);

// ---- Softening: which passes a source frame goes through before the rest of the chain.
// Thresholds are in 1/256 percent, horizontal in the low 16 bits, vertical in the high 16.
// With a threshold left after the rules below, the frame is first resampled to the scaled size
// reduced by the thresholds and then up to the scaled size, which softens it; without one it
// is only scaled.
struct SoftenRequest {
  u32 Filter;
  u32 SourceWidth, SourceHeight;  // the frame as read
  u32 ScaledWidth, ScaledHeight;  // the picture after scaling, before cropping
  u32 Thresholds;
  u32 DeinterlaceMode;  // exactly 8 (blend bit alone) asks for vertical softening of 50% at least
};

// One resampling pass; Width 0 when there is none.
struct ResamplePass {
  u32 SourceWidth, SourceHeight, Width, Height;
};

// The first pass reads the source frame; the second reads the first's output, or the source
// frame when there is no first pass.
struct SoftenPlan {
  ResamplePass First, Second;
};

SoftenPlan SoftenPlanFor(const SoftenRequest* request);

// Makes *first and *second the contexts of the plan for this request: a context whose filter
// and sizes are unchanged is kept, the others are replaced, and a pass not planned leaves null.
// False when a context cannot be allocated; both are then freed and null.
//
// The pipeline calls it before every source frame's passes, with the GFile's two contexts:
//   SoftenSetup(&g->Resample[0], &g->Resample[1], &request);
//   input = the source frame;
//   for each non-null context c in that order:
//     Resample(c, work, c->Width * 4, &input); input = FrameRowsArgb(work, c->Width * 4);
//     (alternating between the two work buffers)
// Every pass's output fits a work buffer of the scaled size.
bool SoftenSetup(Resampler** first, Resampler** second, const SoftenRequest* request);

#endif
