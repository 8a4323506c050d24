#include "tests/support/memory_qorfile.h"

#include <string.h>

namespace {

struct Sink {
  std::vector<u8> Bytes;
  u64 Bits = 0;
};

Sink* SinkOf(const QORFileHandle* h) { return static_cast<Sink*>(h->Handle); }

}  // namespace

QORFileHandle* MemoryQorFileCreate() {
  QORFileHandle* h = new QORFileHandle;
  memset(h, 0, sizeof *h);
  h->Handle = new Sink;
  h->Mode = 1;
  return h;
}

void MemoryQorFileClose(QORFileHandle* h) {
  if (!h) return;
  delete SinkOf(h);
  delete h;
}

u64 MemoryQorFileBits(const QORFileHandle* h) { return SinkOf(h)->Bits; }

std::vector<u8> MemoryQorFileTake(QORFileHandle* h) {
  Sink* s = SinkOf(h);
  std::vector<u8> out;
  out.swap(s->Bytes);
  s->Bits = 0;
  return out;
}

extern "C" void QORAPI QORFilePutBits(QORFileHandle* h, u32 v, u32 count) {
  if (!h || !count) return;
  if (count > 32) count = 32;
  Sink* s = SinkOf(h);
  u64 bits = count == 32 ? v : v & ((1u << count) - 1);
  u32 at = u32(s->Bits % 8);
  s->Bits += count;
  if (at) {
    s->Bytes.back() = u8(s->Bytes.back() | (bits << at));
    const u32 used = 8 - at;
    if (count <= used) return;
    bits >>= used;
    count -= used;
  }
  while (count) {
    s->Bytes.push_back(u8(bits));
    bits >>= 8;
    count = count > 8 ? count - 8 : 0;
  }
}
