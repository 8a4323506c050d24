#include "media/imaging/kit_lzw.h"

#include <string.h>

namespace {

const u32 kMaxCodes = 4096;
const u32 kMaxWidth = 12;

// Reads codes of a changing width from either end of each byte.
class CodeReader {
 public:
  CodeReader(ByteView data, bool msbFirst) : data_(data), msb_(msbFirst) {}
  // False at the end of the data.
  bool Read(u32 width, u32* code) {
    while (bits_ < width) {
      if (pos_ >= data_.size) return false;
      const u32 byte = data_.U8(pos_++);
      if (msb_)
        acc_ = (acc_ << 8) | byte;
      else
        acc_ |= static_cast<u64>(byte) << bits_;
      bits_ += 8;
    }
    if (msb_) {
      *code = static_cast<u32>(acc_ >> (bits_ - width)) & ((1u << width) - 1);
    } else {
      *code = static_cast<u32>(acc_) & ((1u << width) - 1);
      acc_ >>= width;
    }
    bits_ -= width;
    if (msb_) acc_ &= (static_cast<u64>(1) << bits_) - 1;
    return true;
  }

 private:
  ByteView data_;
  bool msb_;
  u64 pos_ = 0;
  u64 acc_ = 0;
  u32 bits_ = 0;
};

class CodeWriter {
 public:
  CodeWriter(OutBuffer* out, bool msbFirst) : out_(out), msb_(msbFirst) {}
  void Write(u32 code, u32 width) {
    if (msb_)
      acc_ = (acc_ << width) | code;
    else
      acc_ |= static_cast<u64>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      if (msb_) {
        out_->Put8(static_cast<u32>(acc_ >> (bits_ - 8)));
        bits_ -= 8;
        acc_ &= (static_cast<u64>(1) << bits_) - 1;
      } else {
        out_->Put8(static_cast<u32>(acc_));
        acc_ >>= 8;
        bits_ -= 8;
      }
    }
  }
  void Flush() {
    if (bits_ > 0) Write(0, 8 - bits_);
  }

 private:
  OutBuffer* out_;
  bool msb_;
  u64 acc_ = 0;
  u32 bits_ = 0;
};

// The width rule, the one place where GIF and TIFF differ beyond bit order: a table holding
// `next` entries needs a wider code once next reaches 2^width (GIF) or 2^width - 1 (TIFF).
bool NeedsWiderCode(u32 next, u32 width, LzwFlavour flavour) {
  if (width >= kMaxWidth) return false;
  const u32 early = flavour == LzwFlavour::kTiff ? 1 : 0;
  return next + early >= (1u << width);
}

}  // namespace

s32 LzwDecode(ByteView data, u32 minCodeSize, LzwFlavour flavour, KitSink sink) {
  if (minCodeSize < 2 || minCodeSize > 8) return KIT_ERR_CODING;
  const u32 clear = 1u << minCodeSize;
  const u32 end = clear + 1;
  // Each entry is its prefix entry plus one byte; first holds the entry's first byte.
  u16 prefix[kMaxCodes];
  u8 suffix[kMaxCodes];
  u8 first[kMaxCodes];
  u16 length[kMaxCodes];
  u8 stack[kMaxCodes];
  for (u32 c = 0; c < clear; c++) {
    prefix[c] = 0;
    suffix[c] = first[c] = static_cast<u8>(c);
    length[c] = 1;
  }
  CodeReader reader(data, flavour == LzwFlavour::kTiff);
  u32 width = minCodeSize + 1;
  u32 next = clear + 2;
  u32 previous = kMaxCodes;  // none since the last clear code
  u32 code;
  while (reader.Read(width, &code)) {
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      previous = kMaxCodes;
      continue;
    }
    if (code == end) return KIT_OK;
    if (previous == kMaxCodes) {
      // The first code after a clear code must be a literal.
      if (code >= clear) return KIT_ERR_CODING;
    } else if (code > next || (code == next && next >= kMaxCodes)) {
      return KIT_ERR_CODING;
    }
    if (previous != kMaxCodes && next < kMaxCodes) {
      // The new entry is the previous string plus the first byte of this one (which, for the
      // entry being defined right now, is the previous string's first byte).
      const u8 firstByte = code == next ? first[previous] : first[code];
      prefix[next] = static_cast<u16>(previous);
      suffix[next] = firstByte;
      first[next] = first[previous];
      length[next] = static_cast<u16>(length[previous] + 1);
      next++;
      if (NeedsWiderCode(next, width, flavour)) width++;
    }
    u32 n = length[code];
    u32 at = code;
    for (u32 i = n; i-- > 0;) {
      stack[i] = suffix[at];
      at = prefix[at];
    }
    if (!sink.put(sink.context, stack, n)) return KIT_OK;
    previous = code;
  }
  return KIT_OK;
}

void LzwEncode(const u8* src, u64 count, u32 minCodeSize, LzwFlavour flavour, OutBuffer* out) {
  const u32 clear = 1u << minCodeSize;
  const u32 end = clear + 1;
  // GIF may fill all 4096 entries; TIFF stops two short so that its early widening never
  // asks for a 13-bit code.
  const u32 limit = flavour == LzwFlavour::kTiff ? kMaxCodes - 2 : kMaxCodes;
  const u32 kHashSize = 8192;
  static_assert((kHashSize & (kHashSize - 1)) == 0, "the hash size is a power of two");
  u32 keys[kHashSize];  // (prefix << 8 | byte) + 1, 0 for an empty slot
  u16 values[kHashSize];
  CodeWriter writer(out, flavour == LzwFlavour::kTiff);

  u32 width = minCodeSize + 1;
  u32 next = clear + 2;
  memset(keys, 0, sizeof(keys));
  writer.Write(clear, width);
  if (count == 0) {
    writer.Write(end, width);
    writer.Flush();
    return;
  }
  u32 current = src[0];
  for (u64 i = 1; i < count; i++) {
    const u32 byte = src[i];
    const u32 key = ((current << 8) | byte) + 1;
    u32 slot = (key * 2654435761u) >> 19;
    while (keys[slot] && keys[slot] != key) slot = (slot + 1) & (kHashSize - 1);
    if (keys[slot] == key) {
      current = values[slot];
      continue;
    }
    writer.Write(current, width);
    if (next < limit) {
      keys[slot] = key;
      values[slot] = static_cast<u16>(next);
      next++;
      // The decoder defines this entry only when it reads the next code, so it widens one
      // code later than this table's count suggests.
      if (NeedsWiderCode(next - 1, width, flavour)) width++;
    } else {
      writer.Write(clear, width);
      width = minCodeSize + 1;
      next = clear + 2;
      memset(keys, 0, sizeof(keys));
    }
    current = byte;
  }
  writer.Write(current, width);
  // The decoder adds an entry for this last code too, and may widen before the end code.
  if (next < limit && NeedsWiderCode(next, width, flavour)) width++;
  writer.Write(end, width);
  writer.Flush();
}
