// Plane writer against the plane decoder: random valid block decisions of every type, chosen by
// the fuzz input, must decode to exactly the writer's reconstruction, ending at the written size.
#include <stdio.h>
#include <stdlib.h>

#include "tests/support/plane_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < 3) return 0;
  static const u32 kWidths[6] = {8, 16, 24, 72, 648, 4032};
  const u32 width = kWidths[data[0] % 6];
  const u32 rows = width >= 648 ? 1 + data[1] % 3 : 1 + data[1] % 6;
  const bool key = data[2] & 1;
  ChoiceSource c{data + 3, size - 3, 0, u64(data[2]) * 77 + size};
  RoundTripPlane p;
  p.Width = width;
  p.Height = rows * 8;
  FillPlaneSamples(c, p.Source, p.Width, p.Height);
  FillPlaneSamples(c, p.Reference, p.Width, p.Height);
  RandomDecisions(c, p, key);
  RoundTripResult r = RoundTrip(p, key);
  if (!r.Bytes || r.Overrun || !r.SameEnd || !r.SamePlane) {
    fprintf(stderr, "round trip failed: width %u rows %u key %d bytes %u end %d plane %d\n", width,
            rows, int(key), r.Bytes, int(r.SameEnd), int(r.SamePlane));
    abort();
  }
  return 0;
}
