// Blocks are aligned to 32 bytes; the byte in front of a block holds the distance back to the
// heap allocation (33 to 64) and the byte before that the origin (0: the private heap).
#include "decoder/allocator.h"

#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace {

const u32 kAlign = 32;
const u32 kSlack = 64;
const u32 kInitialPlanRoom = 32;

#if defined(_WIN32)
HANDLE g_heap;

// Two threads may make their first allocation at once: only one heap may win.
void* HeapTake(size_t bytes) {
  HANDLE heap = g_heap;
  if (!heap) {
    HANDLE created = HeapCreate(0, 256, 0);
    if (!created) return nullptr;
    heap = InterlockedCompareExchangePointer(&g_heap, created, nullptr);
    if (heap) {
      HeapDestroy(created);
    } else {
      heap = created;
    }
  }
  return HeapAlloc(heap, 0, bytes);
}

void HeapGive(void* start) { HeapFree(g_heap, 0, start); }
#else
void* HeapTake(size_t bytes) { return malloc(bytes); }
void HeapGive(void* start) { free(start); }
#endif

// The plan list belongs to the thread that plans: programs may open handles on several
// threads at once, and each sequence of plans and its commit stays on one thread.
struct PlanList {
  void** fixedWhere[kInitialPlanRoom];
  u32 fixedSize[kInitialPlanRoom];
  void*** where;
  u32* size;
  u32 count;
  u32 room;
  u32 total;
  bool failed;  // a grow failed: the next commit must fail
};

thread_local PlanList t_plan;

PlanList& Plan() {
  PlanList& p = t_plan;
  if (!p.where) {
    p.where = p.fixedWhere;
    p.size = p.fixedSize;
    p.room = kInitialPlanRoom;
  }
  return p;
}

bool GrowPlan(PlanList& p) {
  u32 room = p.room * 2;
  void*** where = static_cast<void***>(MemAlloc(room * sizeof(void**)));
  u32* size = static_cast<u32*>(MemAlloc(room * sizeof(u32)));
  if (!where || !size) {
    MemFree(where);
    MemFree(size);
    return false;
  }
  memcpy(where, p.where, p.count * sizeof(void**));
  memcpy(size, p.size, p.count * sizeof(u32));
  if (p.where != p.fixedWhere) {
    MemFree(p.where);
    MemFree(p.size);
  }
  p.where = where;
  p.size = size;
  p.room = room;
  return true;
}

void ClearPlan(PlanList& p) {
  p.count = 0;
  p.total = 0;
  p.failed = false;
}

u32 RoundUp32(u32 bytes) { return (bytes + (kAlign - 1)) & ~(kAlign - 1); }

MemRefuseFunc g_refuse = nullptr;

bool Refused(u32 bytes) {
  MemRefuseFunc refuse = __atomic_load_n(&g_refuse, __ATOMIC_ACQUIRE);
  return refuse && refuse(bytes);
}

}  // namespace

void MemSetRefuse(MemRefuseFunc refuse) { __atomic_store_n(&g_refuse, refuse, __ATOMIC_RELEASE); }

void* MemAlloc(u32 bytes) {
  if (bytes == 0 || bytes > 0xFFFFFFFFu - kSlack || Refused(bytes)) return nullptr;
  u8* start = static_cast<u8*>(HeapTake(size_t(bytes) + kSlack));
  if (!start) return nullptr;
  u32 distance = kSlack - u32(reinterpret_cast<uintptr_t>(start) % kAlign);
  u8* block = start + distance;
  block[-1] = u8(distance);
  block[-2] = 0;
  return block;
}

void MemFree(void* block) {
  if (!block) return;
  u8* b = static_cast<u8*>(block);
  HeapGive(b - b[-1]);
}

void MemPlan(void** where, u32 bytes) {
  PlanList& p = Plan();
  if (p.failed) return;
  if (p.count == p.room && !GrowPlan(p)) {
    p.failed = true;
    return;
  }
  u32 rounded = RoundUp32(bytes);
  // Stagger consecutive parts over different 32-byte lines; unsigned so the offset stays 0..31.
  u32 lines = p.total / kAlign;
  u32 own = rounded / kAlign;
  u32 recorded = rounded + kAlign * ((lines - own + 1u) % 32u);
  u64 total = u64(p.total) + recorded;
  if (bytes > 0xFFFFFFFFu - kAlign || total > 0xFFFFFFFFu) {
    p.failed = true;
    return;
  }
  p.where[p.count] = where;
  p.size[p.count] = recorded;
  p.count++;
  p.total = u32(total);
}

void* MemCommit(u32 extra) {
  PlanList& p = Plan();
  u32 e = RoundUp32(extra);
  bool ok = !p.failed && extra <= 0xFFFFFFFFu - kAlign && u64(p.total) + e <= 0xFFFFFFFFu;
  u8* block = ok ? static_cast<u8*>(MemAlloc(p.total + e)) : nullptr;
  if (block) {
    u8* part = block + e;
    for (u32 i = 0; i < p.count; i++) {
      *p.where[i] = part;
      part += p.size[i];
    }
  }
  ClearPlan(p);
  return block;
}

u32 MemPlannedTotal() { return Plan().total; }
