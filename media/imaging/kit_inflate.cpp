/*
 * Runs zlib over whole blocks of memory in steps of 64 KiB of output. Inflating hands each step to
 * the caller's sink, which can stop it early; deflating writes straight into room taken from the
 * OutBuffer and gives back what was not used. In both directions input is fed in slices, because
 * zlib counts it in 32 bits, and an owner object releases the stream on every way out.
 */
#include "media/imaging/kit_inflate.h"

#include <string.h>
#include <zlib.h>

namespace {

// open is set only after inflateInit succeeds, so the destructor does not end a stream that was
// never set up.
struct InflateOwner {
  z_stream z;
  bool open = false;
  ~InflateOwner() {
    if (open) inflateEnd(&z);
  }
};

struct DeflateOwner {
  z_stream z;
  bool open = false;
  ~DeflateOwner() {
    if (open) deflateEnd(&z);
  }
};

const u32 kChunk = 1u << 16;

}  // namespace

s32 KitInflate(ByteView data, KitSink sink) {
  InflateOwner s;
  // Zeroed allocator fields make zlib use its own default allocator.
  memset(&s.z, 0, sizeof(s.z));
  if (inflateInit(&s.z) != Z_OK) return KIT_ERR_MEMORY;
  s.open = true;
  KitBlock<u8> chunk;
  if (!chunk.Take(kChunk)) return KIT_ERR_MEMORY;
  u64 fed = 0;
  for (;;) {
    if (s.z.avail_in == 0 && fed < data.size) {
      const u64 n = data.size - fed < 0x40000000u ? data.size - fed : 0x40000000u;
      s.z.next_in = const_cast<Bytef*>(data.data + fed);
      s.z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    s.z.next_out = chunk.p;
    s.z.avail_out = kChunk;
    const int r = inflate(&s.z, Z_NO_FLUSH);
    const u32 produced = kChunk - s.z.avail_out;
    // Output is delivered before r is examined, so the sink also gets the bytes decoded ahead of
    // damage.
    if (produced && !sink.put(sink.context, chunk.p, produced)) return KIT_OK;
    if (r == Z_STREAM_END) return KIT_OK;
    if (r == Z_BUF_ERROR && s.z.avail_in == 0 && fed == data.size) return KIT_OK;  // data ended
    if (r != Z_OK && r != Z_BUF_ERROR) return r == Z_MEM_ERROR ? KIT_ERR_MEMORY : KIT_ERR_CODING;
  }
}

s32 KitDeflate(const u8* src, u64 count, OutBuffer* out) {
  DeflateOwner s;
  memset(&s.z, 0, sizeof(s.z));
  // Filtered picture rows are mostly small values: the filtered strategy suits them, and level
  // 5 keeps saving fast at nearly the size of the default.
  if (deflateInit2(&s.z, 5, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK) return KIT_ERR_MEMORY;
  s.open = true;
  u64 fed = 0;
  for (;;) {
    if (s.z.avail_in == 0 && fed < count) {
      const u64 n = count - fed < 0x40000000u ? count - fed : 0x40000000u;
      s.z.next_in = const_cast<Bytef*>(src + fed);
      s.z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    // Fetched anew on each pass, because growing can move the block.
    u8* at = out->Grow(kChunk);
    if (!at) return KIT_ERR_MEMORY;
    s.z.next_out = at;
    s.z.avail_out = kChunk;
    // Z_FINISH starts with the last slice and is repeated with fresh room until the stream ends. A
    // count of 0 finishes at once and still gives a valid empty stream.
    const int r = deflate(&s.z, fed == count ? Z_FINISH : Z_NO_FLUSH);
    // Give back the part of the room that was not used.
    out->Shrink(s.z.avail_out);
    if (r == Z_STREAM_END) return KIT_OK;
    if (r != Z_OK && r != Z_BUF_ERROR) return KIT_ERR_MEMORY;
  }
}
