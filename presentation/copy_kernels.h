// A family's routine table: the integer routines, the MMX-era routines in their SSE2, SSSE3 and
// AVX2 forms and the scalar model of them, each set from its own header, side by side in the one
// table the copy driver chooses from.
//
// Included by the family modules only; each instantiates the templates for its families.
#ifndef PRESENTATION_COPY_KERNELS_H
#define PRESENTATION_COPY_KERNELS_H

#include "presentation/copy_driver.h"
#include "presentation/copy_kernels_avx2.h"
#include "presentation/copy_kernels_scalar.h"
#include "presentation/copy_kernels_sse2.h"
#include "presentation/copy_kernels_ssse3.h"
#include "qor_types.h"

namespace copyk {

// ---- A family's routine table.

template <class F>
constexpr CopyRoutineTable MakeTable(TallStrategyState* tall, AlignStrategyState* align,
                                     const CopyRoutineTable* withoutAlpha, u32 layoutFormat) {
  const bool w16 = F::Kind == kKind16;
  return CopyRoutineTable{
      F::Bpp,
      F::HasAlpha ? 1u : 0u,
      withoutAlpha,
      layoutFormat,
      {{2, MainScalar<F, kInteger, false, false, false>},
       {2, MainScalar<F, kInteger, false, false, true>},
       {2, MainScalar<F, kInteger, true, false, false>},
       {2, w16 ? MainWide16Integer<F, false, false> : MainScalar<F, kInteger, false, true, false>},
       {2, w16 ? MainWide16Integer<F, false, true> : MainScalar<F, kInteger, false, true, true>},
       {2, w16 ? MainWide16Integer<F, true, false> : MainScalar<F, kInteger, true, true, false>}},
      {{2, MainSse2<F, false, false, false>},
       {2, MainSse2<F, false, false, true>},
       {3, MainSse2<F, true, false, false>},
       {2, MainSse2<F, false, true, false>},
       {2, MainSse2<F, false, true, true>},
       {3, MainSse2<F, true, true, false>}},
      {{2, MainScalar<F, kModel, false, false, false>},
       {2, MainScalar<F, kModel, false, false, true>},
       {3, MainScalar<F, kModel, true, false, false>},
       {2, MainScalar<F, kModel, false, true, false>},
       {2, MainScalar<F, kModel, false, true, true>},
       {3, MainScalar<F, kModel, true, true, false>}},
      {{2, Ssse3Main<F, false, false, false>()},
       {2, Ssse3Main<F, false, false, true>()},
       {3, Ssse3Main<F, true, false, false>()},
       {2, Ssse3Main<F, false, true, false>()},
       {2, Ssse3Main<F, false, true, true>()},
       {3, Ssse3Main<F, true, true, false>()}},
      {{2, Avx2Main<F, false, false, false>()},
       {2, Avx2Main<F, false, false, true>()},
       {3, Avx2Main<F, true, false, false>()},
       {2, Avx2Main<F, false, true, false>()},
       {2, Avx2Main<F, false, true, true>()},
       {3, Avx2Main<F, true, true, false>()}},
      tall,
      align,
      {{EdgeOneRow<F, false, false, false>, EdgeTwoRow<F, false, false, false>},
       {EdgeOneRow<F, true, false, false>, EdgeTwoRow<F, true, false, false>},
       {EdgeOneRow<F, false, true, false>, EdgeTwoRow<F, false, true, false>},
       {EdgeOneRow<F, true, true, false>, EdgeTwoRow<F, true, true, false>},
       {EdgeOneRow<F, false, false, true>, EdgeTwoRow<F, false, false, true>},
       {EdgeOneRow<F, true, false, true>, EdgeTwoRow<F, true, false, true>},
       {EdgeOneRow<F, false, true, true>, EdgeTwoRow<F, false, true, true>},
       {EdgeOneRow<F, true, true, true>, EdgeTwoRow<F, true, true, true>}},
  };
}

}  // namespace copyk

#endif
