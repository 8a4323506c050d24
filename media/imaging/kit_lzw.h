// LZW as GIF and TIFF use it, both ways. GIF packs codes from the least significant bit and
// widens them when the table reaches the next power of two; TIFF packs them from the most
// significant bit and widens one entry early. Codes are 12 bits at most.
#ifndef MEDIA_IMAGING_KIT_LZW_H
#define MEDIA_IMAGING_KIT_LZW_H

#include "media/imaging/kit_bytes.h"

enum class LzwFlavour { kGif, kTiff };

// Decodes codes of (minCodeSize + 1) bits upwards (minCodeSize 2 to 8; TIFF uses 8) until the
// end code, the end of data or the sink's refusal: KIT_OK. A code past the table or a missing
// clear code where one is needed: KIT_ERR_CODING. The caller checks how much its sink got.
s32 LzwDecode(ByteView data, u32 minCodeSize, LzwFlavour flavour, KitSink sink);

// Appends the codes of count bytes (each below 2^minCodeSize) to out: a clear code first, a
// clear code whenever the table fills, the end code last, the last byte padded with zeros.
void LzwEncode(const u8* src, u64 count, u32 minCodeSize, LzwFlavour flavour, OutBuffer* out);

#endif
