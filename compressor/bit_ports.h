// The compressor's bit copy and the writer and counter ports for the decoder's coefficient and
// residue walks; the bit writer itself is decoder/bitwriter.h.
#ifndef COMPRESSOR_BIT_PORTS_H
#define COMPRESSOR_BIT_PORTS_H

#include <string.h>

#include "decoder/bitreader.h"
#include "decoder/bitwriter.h"
#include "qor_types.h"

// Moves `count` bits from the reader to the writer, whole bytes first, order preserved.
inline void BitCopy(BitWriter* w, BitReader* r, u64 count) {
  while (count >= 32) {
    BitsPut(w, BitsGet(r, 32), 32);
    count -= 32;
  }
  while (count >= 8) {
    BitsPut(w, BitsGet(r, 8), 8);
    count -= 8;
  }
  if (count) BitsPut(w, BitsGet(r, u32(count)), u32(count));
}

// Ports for the decoder's coefficient and residue walks (decoder/residue.h): the walk decides
// each field from the block and the port writes or only counts it.
struct BitWriterPort {
  static constexpr bool kWrites = true;
  BitWriter* Writer;
  u32 Put(u32 value, u32 n) {
    BitsPut(Writer, value, n);
    return value;
  }
};

struct BitCounterPort {
  static constexpr bool kWrites = true;
  u64 Bits;
  u32 Put(u32 value, u32 n) {
    Bits += n;
    return value;
  }
};

#endif
