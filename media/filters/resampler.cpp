// Resampling. Each destination channel is the sum, in the order of the lists, of the weighted
// channels of its source pixels: horizontally into a filtered source row, then vertically over
// the filtered rows. Filtered rows are kept in a small cache keyed by source row, so a frame
// fetches and filters each source row once however many destination rows read it.
#include "media/filters/resampler.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include "decoder/allocator.h"

namespace {

const u32 kSoftenWhole = 25600;  // 100% in 1/256 percent
const u32 kSoftenMinVertical = 0x3200;
const u32 kBlendOnly = 8;
const u64 kMaxBlock = 0xFFFFFF00u;
// The cache never takes more than this; a smaller cache gives the same pixels, only slower.
const u64 kCacheBytes = 32u << 20;
const u32 kChannels = 4;

double Abs(double x) { return x < 0 ? -x : x; }

u32 Mirror(s64 j, u32 size) {
  const s64 s = size;
  if (j < 0) return u32((-j) % s);
  if (j >= s) return u32(s - ((j - s + 1) % s) - 1);
  return u32(j);
}

struct AxisShape {
  double scale, radius;
  bool reducing;
};

AxisShape ShapeOf(u32 filter, u32 sourceSize, u32 size) {
  AxisShape a;
  a.scale = size == 1 || sourceSize == 1 ? double(size) / sourceSize
                                         : double(size - 1) / (sourceSize - 1);
  a.reducing = a.scale < 1;
  a.radius = a.reducing ? ResampleSupport(filter) / a.scale : ResampleSupport(filter);
  return a;
}

// The first and last source index (before mirroring) that destination index i reads; the
// support is at least 1 wide, so there is always one (rounding aside, which the nearest
// index stands in for).
void TapRange(const AxisShape& a, u32 i, s64* lo, s64* hi) {
  const double centre = i / a.scale;
  *lo = s64(ceil(centre - a.radius));
  *hi = s64(floor(centre + a.radius));
  if (*hi < *lo) *lo = *hi = s64(floor(centre + 0.5));
}

}  // namespace

double ResampleSupport(u32 filter) {
  switch (filter) {
    case kResampleTriangle: return 1.0;
    case kResampleBox: return 0.5;
    default: return 2.0;
  }
}

double ResampleKernel(u32 filter, double x) {
  const double a = Abs(x);
  switch (filter) {
    case kResampleTriangle: return a < 1 ? 1 - a : 0;
    case kResampleBox: return x > -0.5 && x <= 0.5 ? 1 : 0;
    default:
      if (a < 1) return 7.0 / 6.0 * a * a * a - 2 * a * a + 8.0 / 9.0;
      if (a < 2) return -7.0 / 18.0 * a * a * a + 2 * a * a - 10.0 / 3.0 * a + 16.0 / 9.0;
      return 0;
  }
}

bool ResampleAxisBuild(ResampleAxis* axis, u32 filter, u32 sourceSize, u32 size) {
  memset(axis, 0, sizeof *axis);
  if (!sourceSize || !size) return false;
  const AxisShape a = ShapeOf(filter, sourceSize, size);
  // The stride is the longest list any index needs.
  u64 stride = 1;
  for (u32 i = 0; i < size; ++i) {
    s64 lo, hi;
    TapRange(a, i, &lo, &hi);
    if (hi >= lo && u64(hi - lo + 1) > stride) stride = u64(hi - lo + 1);
  }
  const u64 tapBytes = stride * size * sizeof(ResampleTap);
  if (tapBytes > kMaxBlock || u64(size) * sizeof(u32) > kMaxBlock) return false;
  axis->Counts = static_cast<u32*>(MemAlloc(u32(size * sizeof(u32))));
  axis->Taps = static_cast<ResampleTap*>(MemAlloc(u32(tapBytes)));
  if (!axis->Counts || !axis->Taps) {
    ResampleAxisFree(axis);
    return false;
  }
  axis->Size = size;
  axis->SourceSize = sourceSize;
  axis->Stride = u32(stride);
  for (u32 i = 0; i < size; ++i) {
    const double centre = i / a.scale;
    s64 lo, hi;
    TapRange(a, i, &lo, &hi);
    ResampleTap* taps = axis->Taps + size_t(i) * stride;
    u32 n = 0;
    double sum = 0;
    for (s64 j = lo; j <= hi; ++j, ++n) {
      const double w = a.reducing ? a.scale * ResampleKernel(filter, (centre - j) * a.scale)
                                  : ResampleKernel(filter, centre - j);
      taps[n].Weight = w;
      taps[n].Source = Mirror(j, sourceSize);
      sum += w;
    }
    if (sum != 0)
      for (u32 k = 0; k < n; ++k) taps[k].Weight /= sum;
    axis->Counts[i] = n;
  }
  return true;
}

void ResampleAxisFree(ResampleAxis* axis) {
  MemFree(axis->Counts);
  MemFree(axis->Taps);
  memset(axis, 0, sizeof *axis);
}

Resampler* ResamplerCreate(u32 filter, u32 sourceWidth, u32 sourceHeight, u32 width,
                           u32 height) {
  if (!sourceWidth || !sourceHeight || !width || !height) return nullptr;
  ResampleAxis columns, rows;
  if (!ResampleAxisBuild(&columns, filter, sourceWidth, width)) return nullptr;
  if (!ResampleAxisBuild(&rows, filter, sourceHeight, height)) {
    ResampleAxisFree(&columns);
    return nullptr;
  }
  const u64 rowBytes = u64(width) * kChannels * sizeof(double);
  u64 cacheRows = rows.Stride + 1u;
  if (cacheRows > sourceHeight) cacheRows = sourceHeight;
  if (cacheRows * rowBytes > kCacheBytes)
    cacheRows = rowBytes < kCacheBytes ? kCacheBytes / rowBytes : 1;
  // The work rows follow the context, from a 32-byte boundary.
  const u64 head = (sizeof(Resampler) + 31) & ~u64(31);
  const u64 doubles = u64(sourceWidth) * kChannels + (cacheRows + 1) * width * kChannels;
  const u64 bytes = head + doubles * sizeof(double) + (u64(sourceWidth) + cacheRows) * sizeof(u32);
  Resampler* r = bytes <= kMaxBlock ? static_cast<Resampler*>(MemAlloc(u32(bytes))) : nullptr;
  if (!r) {
    ResampleAxisFree(&columns);
    ResampleAxisFree(&rows);
    return nullptr;
  }
  memset(r, 0, sizeof *r);
  r->Filter = filter;
  r->SourceWidth = sourceWidth;
  r->SourceHeight = sourceHeight;
  r->Width = width;
  r->Height = height;
  r->Columns = columns;
  r->Rows = rows;
  r->CacheRows = u32(cacheRows);
  r->SourceRow = reinterpret_cast<double*>(reinterpret_cast<u8*>(r) + head);
  r->Filtered = r->SourceRow + size_t(sourceWidth) * kChannels;
  r->Sum = r->Filtered + size_t(cacheRows) * width * kChannels;
  r->Fetched = reinterpret_cast<u32*>(r->Sum + size_t(width) * kChannels);
  r->CacheTag = reinterpret_cast<s32*>(r->Fetched + sourceWidth);
  return r;
}

void ResamplerFree(Resampler* r) {
  if (!r) return;
  ResampleAxisFree(&r->Columns);
  ResampleAxisFree(&r->Rows);
  MemFree(r);
}

u32 ResampleChannelByte(double v) {
  static const float kRoundBias = 0.499999f;
  if (!(v > 0)) return 0;
  if (v >= 254.5) return 255;
  return u32(lrint(v + double(kRoundBias)));
}

// The passes work on pixels of four doubles, (blue, green) and (red, alpha) in two SSE2
// registers. Each channel sees the same multiplications and additions in the same order as a
// plain loop would, so the sums are the same to the bit.
namespace {

// Channels of 32-bit pixels as doubles, four per pixel.
void ToDoubles(const u32* px, u32 count, double* out) {
  const __m128i zero = _mm_setzero_si128();
  for (u32 x = 0; x < count; ++x) {
    const __m128i p = _mm_cvtsi32_si128(s32(px[x]));
    const __m128i q = _mm_unpacklo_epi16(_mm_unpacklo_epi8(p, zero), zero);
    _mm_storeu_pd(out + 4 * size_t(x), _mm_cvtepi32_pd(q));
    _mm_storeu_pd(out + 4 * size_t(x) + 2, _mm_cvtepi32_pd(_mm_srli_si128(q, 8)));
  }
}

// out = the weighted sum of the taps' source pixels (4 doubles each), first tap first.
void SumTaps(const ResampleTap* taps, u32 count, const double* pixels, double* out) {
  __m128d w = _mm_set1_pd(taps[0].Weight);
  const double* p = pixels + 4 * size_t(taps[0].Source);
  __m128d lo = _mm_mul_pd(w, _mm_loadu_pd(p)), hi = _mm_mul_pd(w, _mm_loadu_pd(p + 2));
  for (u32 k = 1; k < count; ++k) {
    w = _mm_set1_pd(taps[k].Weight);
    p = pixels + 4 * size_t(taps[k].Source);
    lo = _mm_add_pd(lo, _mm_mul_pd(w, _mm_loadu_pd(p)));
    hi = _mm_add_pd(hi, _mm_mul_pd(w, _mm_loadu_pd(p + 2)));
  }
  _mm_storeu_pd(out, lo);
  _mm_storeu_pd(out + 2, hi);
}

// sums = weight x row over count doubles.
void Scale(double* sums, const double* row, double weight, size_t count) {
  const __m128d w = _mm_set1_pd(weight);
  for (size_t i = 0; i < count; i += 2)
    _mm_storeu_pd(sums + i, _mm_mul_pd(w, _mm_loadu_pd(row + i)));
}

// sums += weight x row over count doubles.
void AddScaled(double* sums, const double* row, double weight, size_t count) {
  const __m128d w = _mm_set1_pd(weight);
  for (size_t i = 0; i < count; i += 2)
    _mm_storeu_pd(sums + i,
                  _mm_add_pd(_mm_loadu_pd(sums + i), _mm_mul_pd(w, _mm_loadu_pd(row + i))));
}

// Source row j filtered horizontally: Width pixels of 4 channel sums.
const double* FilteredRow(Resampler* r, const FrameRows* source, u32 j) {
  const u32 slot = j % r->CacheRows;
  double* out = r->Filtered + size_t(slot) * r->Width * kChannels;
  if (r->CacheTag[slot] == s32(j)) return out;
  FrameReadRow(source, j, 0, r->SourceWidth, r->Fetched);
  ToDoubles(r->Fetched, r->SourceWidth, r->SourceRow);
  const ResampleAxis& cols = r->Columns;
  for (u32 x = 0; x < r->Width; ++x)
    SumTaps(cols.Taps + size_t(x) * cols.Stride, cols.Counts[x], r->SourceRow,
            out + size_t(x) * kChannels);
  r->CacheTag[slot] = s32(j);
  return out;
}

}  // namespace

void ResampleSumsToPixels(const double* sums, u32 count, u32* out) {
  // Clamping to [-1, 256] first keeps every result of the rule and the conversion in range;
  // the packs then take what lies outside 0-255 to 0 or 255.
  const __m128d low = _mm_set1_pd(-1.0), high = _mm_set1_pd(256.0);
  const __m128d bias = _mm_set1_pd(double(0.499999f));
  for (u32 x = 0; x < count; ++x) {
    const double* s = sums + 4 * size_t(x);
    const __m128d lo = _mm_add_pd(_mm_min_pd(_mm_max_pd(_mm_loadu_pd(s), low), high), bias);
    const __m128d hi = _mm_add_pd(_mm_min_pd(_mm_max_pd(_mm_loadu_pd(s + 2), low), high), bias);
    __m128i q = _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));
    q = _mm_packs_epi32(q, q);
    out[x] = u32(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
  }
}

void Resample(Resampler* r, u32* dst, ptrdiff_t dstPitch, const FrameRows* source) {
  for (u32 i = 0; i < r->CacheRows; ++i) r->CacheTag[i] = -1;
  const ResampleAxis& rows = r->Rows;
  const size_t sums = size_t(r->Width) * kChannels;
  for (u32 y = 0; y < r->Height; ++y) {
    const ResampleTap* taps = rows.Taps + size_t(y) * rows.Stride;
    Scale(r->Sum, FilteredRow(r, source, taps[0].Source), taps[0].Weight, sums);
    for (u32 k = 1; k < rows.Counts[y]; ++k)
      AddScaled(r->Sum, FilteredRow(r, source, taps[k].Source), taps[k].Weight, sums);
    u32* out = reinterpret_cast<u32*>(reinterpret_cast<u8*>(dst) + ptrdiff_t(y) * dstPitch);
    ResampleSumsToPixels(r->Sum, r->Width, out);
  }
}

// ---- Softening

namespace {

bool ChangeAtLeast(u32 scaled, u32 source, u32 threshold) {
  const u32 change = scaled > source ? scaled - source : source - scaled;
  return u64(change) * kSoftenWhole / source >= threshold;
}

u32 Reduced(u32 size, u32 threshold) {
  const s64 v = s64(size) * (s64(kSoftenWhole) - threshold) / kSoftenWhole;
  return v < 1 ? 1 : u32(v);
}

ResamplePass PassOf(u32 sw, u32 sh, u32 w, u32 h) {
  if (sw == w && sh == h) return {0, 0, 0, 0};
  return {sw, sh, w, h};
}

bool Matches(const Resampler* r, u32 filter, const ResamplePass& p) {
  return r && r->Filter == filter && r->SourceWidth == p.SourceWidth &&
         r->SourceHeight == p.SourceHeight && r->Width == p.Width && r->Height == p.Height;
}

bool Fit(Resampler** slot, u32 filter, const ResamplePass& p) {
  if (!p.Width) {
    ResamplerFree(*slot);
    *slot = nullptr;
    return true;
  }
  if (Matches(*slot, filter, p)) return true;
  ResamplerFree(*slot);
  *slot = ResamplerCreate(filter, p.SourceWidth, p.SourceHeight, p.Width, p.Height);
  return *slot != nullptr;
}

}  // namespace

SoftenPlan SoftenPlanFor(const SoftenRequest* q) {
  SoftenPlan plan = {};
  const u32 W = q->SourceWidth, H = q->SourceHeight, w = q->ScaledWidth, h = q->ScaledHeight;
  if (!W || !H || !w || !h) return plan;
  u32 horizontal = q->Thresholds & 0xFFFF, vertical = q->Thresholds >> 16;
  if (ChangeAtLeast(w, W, horizontal)) horizontal = 0;
  if (q->DeinterlaceMode == kBlendOnly && vertical < kSoftenMinVertical)
    vertical = kSoftenMinVertical;
  if (ChangeAtLeast(h, H, vertical)) vertical = 0;
  if (!horizontal && !vertical) {
    plan.First = PassOf(W, H, w, h);
    return plan;
  }
  const u32 mw = Reduced(w, horizontal), mh = Reduced(h, vertical);
  plan.First = PassOf(W, H, mw, mh);
  plan.Second = PassOf(mw, mh, w, h);
  return plan;
}

bool SoftenSetup(Resampler** first, Resampler** second, const SoftenRequest* request) {
  const SoftenPlan plan = SoftenPlanFor(request);
  if (Fit(first, request->Filter, plan.First) && Fit(second, request->Filter, plan.Second))
    return true;
  ResamplerFree(*first);
  ResamplerFree(*second);
  *first = *second = nullptr;
  return false;
}
