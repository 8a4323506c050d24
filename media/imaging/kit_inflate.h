// zlib streams (PNG's picture data, TIFF's Deflate strips) both ways.
#ifndef MEDIA_IMAGING_KIT_INFLATE_H
#define MEDIA_IMAGING_KIT_INFLATE_H

#include "media/imaging/kit_bytes.h"

// Inflates a zlib stream into sink until the stream's end, the end of data or the sink's
// refusal: KIT_OK; a damaged stream: KIT_ERR_CODING. The caller checks how much its sink got.
s32 KitInflate(ByteView data, KitSink sink);
// Appends the zlib stream of count bytes to out.
s32 KitDeflate(const u8* src, u64 count, OutBuffer* out);

#endif
