/*
 * Keeps what is written through a QORFileHandle in a growing byte vector, with the position
 * counted in bits. The handle's Handle field points to a Sink, which the create call makes and the
 * close call deletes. The writing calls all end in QORFilePutBits, which appends quickly at the
 * end and goes bit by bit behind it. Taking the bytes empties the sink but leaves the handle
 * usable.
 */
#include "tests/support/memory_qorfile.h"

#include <string.h>

namespace {

// The bytes, the write position and the end of what was written, in bits. Writes at the end
// append; writes behind it (after QORFileSetPos) overwrite, bit by bit.
struct Sink {
  std::vector<u8> Bytes;
  u64 Bits = 0;
  u64 End = 0;
};

Sink* SinkOf(const QORFileHandle* h) { return static_cast<Sink*>(h->Handle); }

// Clears the bit as well as setting it, so old contents are replaced; a new byte is added only
// when the position reaches the end of the vector.
void PutBit(Sink* s, u32 bit) {
  const u64 byte = s->Bits / 8;
  if (byte == s->Bytes.size()) s->Bytes.push_back(0);
  const u8 m = u8(1u << (s->Bits % 8));
  s->Bytes[byte] = u8(bit ? s->Bytes[byte] | m : s->Bytes[byte] & ~m);
  s->Bits++;
  if (s->Bits > s->End) s->End = s->Bits;
}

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
  s->Bits = s->End = 0;
  return out;
}

extern "C" void QORAPI QORFilePutBits(QORFileHandle* h, u32 v, u32 count) {
  if (!h || !count) return;
  if (count > 32) count = 32;
  Sink* s = SinkOf(h);
  // Behind the end, the bits after the written field must survive, so each bit is replaced on its
  // own.
  if (s->Bits != s->End) {
    for (u32 i = 0; i < count; i++) PutBit(s, (v >> i) & 1);
    return;
  }
  // 32 is handled apart because shifting a 32-bit one by 32 is undefined.
  u64 bits = count == 32 ? v : v & ((1u << count) - 1);
  u32 at = u32(s->Bits % 8);
  s->Bits += count;
  s->End = s->Bits;
  // Fills the open last byte first. Five bits at bit position 6 put two there and the other three
  // at the bottom of a new byte.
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

extern "C" u32 QORAPI QORFilePut(QORFileHandle* h, const void* src, u32 n) {
  if (!h) return 0;
  const u8* b = static_cast<const u8*>(src);
  for (u32 i = 0; i < n; i++) QORFilePutBits(h, b[i], 8);
  return n;
}

extern "C" void QORAPI QORFilePut32(QORFileHandle* h, u32 v) { QORFilePutBits(h, v, 32); }

extern "C" void QORAPI QORFileByteAlign(QORFileHandle* h) {
  if (!h) return;
  Sink* s = SinkOf(h);
  // Only the position moves: the partial byte is already in the vector, and its unused bits are
  // zero when appending.
  s->Bits = (s->Bits + 7) / 8 * 8;
  if (s->Bits > s->End) s->End = s->Bits;
}

extern "C" u64 QORAPI QORFileGetPos(QORFileHandle* h) { return h ? SinkOf(h)->Bits / 8 : 0; }

extern "C" u64 QORAPI QORFileSetPos(QORFileHandle* h, u32 lo, u32 hi) {
  if (!h) return 0;
  Sink* s = SinkOf(h);
  const u64 left = s->Bits / 8;
  const u64 target = (u64(hi) << 32) | lo;
  // A target past the end is cut to the end of the bytes. If the last byte is partial, that lies
  // beyond End, which then moves up to the byte border.
  s->Bits = (target < s->Bytes.size() ? target : s->Bytes.size()) * 8;
  if (s->Bits > s->End) s->End = s->Bits;
  return left;
}
