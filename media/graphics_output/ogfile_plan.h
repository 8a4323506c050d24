// The parts of OGFile that only compute: the names of numbered still files, the amounts of
// sound an AVI output asks for, and where an AVI file's headers name its video handler.
#ifndef MEDIA_GRAPHICS_OUTPUT_OGFILE_PLAN_H
#define MEDIA_GRAPHICS_OUTPUT_OGFILE_PLAN_H

#include <stddef.h>

#include "qor_types.h"

enum { kOGNameRoom = 128, kOGDescriptionRoom = 256 };

// Numbered still names: the output name without its extension, a counter of as many digits as
// the frame count needs (none for 0 or 1 frames), the extension as given. The name is never
// used as a format: every character of it stays as it is.
struct StillNamePattern {
  char Stem[kOGNameRoom];
  char Ext[kOGNameRoom];
  u32 Digits;
};
// 5 digits for 10000 frames or more, 4 from 1000, 3 from 100, 2 from 10, 1 from 2, else 0.
u32 StillCounterDigits(u32 frameCount);
// False when the name has no extension or a name of the pattern would not fit kOGNameRoom.
bool StillPatternMake(StillNamePattern* pattern, const char* name, u32 frameCount);
// The name of still `index` (counting from 0; the counter widens past its digits); false when
// it does not fit `size` bytes.
bool StillNameFormat(const StillNamePattern& pattern, u32 index, char* out, size_t size);
// The name without its folder.
const char* StillLeafOf(const char* name);
// "first to current" from the names without their folders, cut to fit.
void StillDescription(char* out, size_t size, const char* first, const char* current);

// The sound track of an AVI output: PCM of the given format, 0.75 s of lead before the first
// frame's sound, and as much sound for the whole video as its frames last.
struct AviSoundPlan {
  u32 SampleRate, Bits, Channels;
  u32 BlockAlign;      // bytes per sample frame
  u32 BytesPerSecond;
  u32 InitialFrames;   // the lead in sample frames: rate x 3 / 4 rounded up to a multiple of 4
  u32 LeadBytes;
  u64 WholeVideo;      // bytes for frame count x den / num seconds, whole sample frames
  u32 RateNum, RateDen;
};
// False for a format that cannot be PCM (8 or 16 bits, 1 or 2 channels, a rate) or a video
// rate with a zero part.
bool AviSoundPlanMake(AviSoundPlan* plan, u32 sampleRate, u32 bits, u32 channels,
                      u32 frameCount, u32 rateNum, u32 rateDen);
// Bytes wanted now, after `calls` sound calls that wrote `written` bytes with `stillWanted`
// bytes of the whole video left: whole sample frames, never more than is left.
u32 AviSoundWanted(const AviSoundPlan& plan, u64 calls, u64 written, u64 stillWanted);

// The first bytes of an AVI file that hold its headers as the platform writes them.
enum { kAviHeadBytes = 16384 };
// Where, in the first `size` bytes of an AVI file, the handler of its first stream's header
// lies when that stream is video stored as plain bitmaps (a format without compression); 0
// when it is not, or when those headers do not lie whole in the bytes.
size_t AviPlainVideoHandlerAt(const u8* head, size_t size);
// Where, in those bytes, the length field (dwLength) of the header of the first sound stream
// lies; 0 when there is no sound stream or its header does not lie whole in the bytes.
size_t AviSoundLengthAt(const u8* head, size_t size);

#endif
