// Palette placement. Both placements are greedy: each step places the colour (or fills the
// entry) that would be hurt most by waiting, at its cheapest free partner. The entry-by-entry
// placement also looks one step ahead: when taking the chosen colour away from the others
// would leave some other entry worse off than the chosen one, that entry gets the colour.
#include "media/filters/palette_place.h"

#include <math.h>
#include <string.h>

#include "decoder/allocator.h"

namespace {

const u32 kEntries = 256;
const s32 kNone = -1;

struct Board {
  const u16* dist;  // colour i, entry s (relative to the range) at i x available + s
  const u32* usage;
  u32 first, count, available;
};

// What placing a colour in an entry costs, with the values that break ties.
struct Offer {
  u64 cost;
  u32 usage, dist, gap;
  s32 colour, entry;
};

u32 UsageOf(const Board& b, u32 s) { return b.usage ? b.usage[b.first + s] : 0; }

Offer OfferOf(const Board& b, u32 i, u32 s) {
  Offer o;
  o.dist = b.dist[size_t(i) * b.available + s];
  o.usage = UsageOf(b, s);
  o.cost = u64(o.usage) * o.dist;
  o.gap = i > s ? i - s : s - i;
  o.colour = s32(i);
  o.entry = s32(s);
  return o;
}

// a before b among the partners of one colour or entry: lower cost, then more usage, then the
// smaller distance, then the smaller gap between their positions.
bool Cheaper(const Offer& a, const Offer& b) {
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.usage != b.usage) return a.usage > b.usage;
  if (a.dist != b.dist) return a.dist < b.dist;
  return a.gap < b.gap;
}

// a before b when choosing what to place first: higher cost, then (between entries) more usage,
// then the smaller distance, then the smaller gap.
bool Dearer(const Offer& a, const Offer& b, bool betweenEntries) {
  if (a.cost != b.cost) return a.cost > b.cost;
  if (betweenEntries && a.usage != b.usage) return a.usage > b.usage;
  if (a.dist != b.dist) return a.dist < b.dist;
  return a.gap < b.gap;
}

// One placement's state: which colour each entry got, which colours are placed.
struct Placement {
  s32 colourAt[kEntries];
  bool placed[kEntries];
  u32 left;

  explicit Placement(u32 count) : left(count) {
    for (u32 s = 0; s < kEntries; ++s) colourAt[s] = kNone;
    memset(placed, 0, sizeof placed);
  }
  bool EntryFree(u32 s) const { return colourAt[s] == kNone; }
  void Put(s32 colour, s32 entry) {
    colourAt[entry] = colour;
    placed[colour] = true;
    --left;
  }
};

Offer CheapestEntry(const Board& b, const Placement& p, u32 colour) {
  Offer best = {};
  best.entry = kNone;
  for (u32 s = 0; s < b.available; ++s) {
    if (!p.EntryFree(s)) continue;
    const Offer o = OfferOf(b, colour, s);
    if (best.entry == kNone || Cheaper(o, best)) best = o;
  }
  return best;
}

Offer CheapestColour(const Board& b, const Placement& p, u32 entry, s32 leaveOut) {
  Offer best = {};
  best.colour = kNone;
  for (u32 i = 0; i < b.count; ++i) {
    if (p.placed[i] || s32(i) == leaveOut) continue;
    const Offer o = OfferOf(b, i, entry);
    if (best.colour == kNone || Cheaper(o, best)) best = o;
  }
  return best;
}

// Colour by colour: the colour whose cheapest free entry costs most goes there.
void AssignByColour(const Board& b, Placement* p) {
  while (p->left) {
    Offer chosen = {};
    chosen.colour = kNone;
    for (u32 i = 0; i < b.count; ++i) {
      if (p->placed[i]) continue;
      const Offer o = CheapestEntry(b, *p, i);
      if (chosen.colour == kNone || Dearer(o, chosen, false)) chosen = o;
    }
    p->Put(chosen.colour, chosen.entry);
  }
}

// The free entry whose cheapest free colour (other than leaveOut) costs most.
Offer NeediestEntry(const Board& b, const Placement& p, s32 leaveOut) {
  Offer chosen = {};
  chosen.entry = kNone;
  for (u32 s = 0; s < b.available; ++s) {
    if (!p.EntryFree(s)) continue;
    const Offer o = CheapestColour(b, p, s, leaveOut);
    if (o.colour == kNone) continue;
    if (chosen.entry == kNone || Dearer(o, chosen, true)) chosen = o;
  }
  return chosen;
}

// Entry by entry: the entry whose cheapest free colour costs most gets it, unless without that
// colour another entry would be left worse off; then that entry gets it.
void AssignBySlot(const Board& b, Placement* p) {
  while (p->left) {
    const Offer chosen = NeediestEntry(b, *p, kNone);
    s32 entry = chosen.entry;
    if (p->left > 1) {
      const Offer other = NeediestEntry(b, *p, chosen.colour);
      if (other.entry != kNone && Dearer(other, chosen, true)) entry = other.entry;
    }
    p->Put(chosen.colour, entry);
  }
}

u64 ChangeCost(const Board& b, const Placement& p) {
  u64 total = 0;
  for (u32 s = 0; s < b.available; ++s)
    if (p.colourAt[s] != kNone) total += OfferOf(b, u32(p.colourAt[s]), s).cost;
  return total;
}

}  // namespace

u16 PaletteColourDistance(const u8* a, const u8* b) {
  u32 sum = 0;
  for (u32 k = 0; k < 3; ++k) {
    const s32 d = s32(a[k]) - s32(b[k]);
    sum += u32(d * d);
  }
  return u16(lrint(sqrt(10000.0 * sum)));
}

bool PaletteMinimizeChanges(u8* palette, u32 first, u32 available, const u8* colours, u32 count,
                            const u32* usage) {
  if (first >= kEntries) return true;
  if (available > kEntries - first) available = kEntries - first;
  if (count > available) count = available;
  if (!count) return true;
  u16* dist = static_cast<u16*>(MemAlloc(count * available * sizeof(u16)));
  if (!dist) return false;
  for (u32 i = 0; i < count; ++i)
    for (u32 s = 0; s < available; ++s)
      dist[i * available + s] = PaletteColourDistance(colours + 3 * i, palette + 3 * (first + s));
  const Board board = {dist, usage, first, count, available};
  Placement byColour(count), bySlot(count);
  AssignByColour(board, &byColour);
  AssignBySlot(board, &bySlot);
  const Placement& kept = ChangeCost(board, byColour) < ChangeCost(board, bySlot) ? byColour
                                                                                   : bySlot;
  for (u32 s = 0; s < available; ++s)
    if (kept.colourAt[s] != kNone)
      memcpy(palette + 3 * (first + s), colours + 3 * kept.colourAt[s], 3);
  MemFree(dist);
  return true;
}
