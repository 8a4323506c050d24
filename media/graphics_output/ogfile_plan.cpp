#include "media/graphics_output/ogfile_plan.h"

#include <string.h>

namespace {

// The extension's '.' (after the last folder separator), or null.
const char* ExtensionOf(const char* name) {
  const char* dot = strrchr(name, '.');
  if (!dot) return nullptr;
  for (const char* p = dot; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') return nullptr;
  return dot;
}

// Appends src to out (size bytes) as far as it fits.
void AppendCut(char* out, size_t size, const char* src) {
  size_t n = strlen(out);
  while (*src && n + 1 < size) out[n++] = *src++;
  out[n] = 0;
}

u32 DecimalDigits(u32 v) {
  u32 n = 1;
  while (v >= 10) v /= 10, ++n;
  return n;
}

}  // namespace

const char* StillLeafOf(const char* name) {
  const char* leaf = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  return leaf;
}

u32 StillCounterDigits(u32 frameCount) {
  if (frameCount >= 10000) return 5;
  if (frameCount >= 1000) return 4;
  if (frameCount >= 100) return 3;
  if (frameCount >= 10) return 2;
  return frameCount >= 2 ? 1 : 0;
}

bool StillPatternMake(StillNamePattern* p, const char* name, u32 frameCount) {
  memset(p, 0, sizeof *p);
  const char* ext = name ? ExtensionOf(name) : nullptr;
  if (!ext) return false;
  const size_t stem = size_t(ext - name);
  const size_t extLength = strlen(ext);
  p->Digits = StillCounterDigits(frameCount);
  // The longest name of the pattern is that of the last frame.
  const u32 lastDigits = frameCount > 1 ? DecimalDigits(frameCount - 1) : 0;
  const u32 counter = lastDigits > p->Digits ? lastDigits : p->Digits;
  if (stem + counter + extLength + 1 > kOGNameRoom) return false;
  memcpy(p->Stem, name, stem);
  memcpy(p->Ext, ext, extLength);
  return true;
}

bool StillNameFormat(const StillNamePattern& p, u32 index, char* out, size_t size) {
  char counter[16] = {};
  if (p.Digits) {
    u32 digits = DecimalDigits(index);
    if (digits < p.Digits) digits = p.Digits;
    for (u32 i = digits, v = index; i > 0; --i, v /= 10) counter[i - 1] = char('0' + v % 10);
  }
  const size_t total = strlen(p.Stem) + strlen(counter) + strlen(p.Ext);
  if (total + 1 > size) return false;
  out[0] = 0;
  AppendCut(out, size, p.Stem);
  AppendCut(out, size, counter);
  AppendCut(out, size, p.Ext);
  return true;
}

void StillDescription(char* out, size_t size, const char* first, const char* current) {
  if (!size) return;
  out[0] = 0;
  AppendCut(out, size, StillLeafOf(first));
  AppendCut(out, size, " to ");
  AppendCut(out, size, StillLeafOf(current));
}

bool AviSoundPlanMake(AviSoundPlan* plan, u32 sampleRate, u32 bits, u32 channels,
                      u32 frameCount, u32 rateNum, u32 rateDen) {
  memset(plan, 0, sizeof *plan);
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || sampleRate == 0 ||
      sampleRate > 1000000 || rateNum == 0 || rateDen == 0)
    return false;
  plan->SampleRate = sampleRate;
  plan->Bits = bits;
  plan->Channels = channels;
  plan->BlockAlign = bits / 8 * channels;
  plan->BytesPerSecond = sampleRate * plan->BlockAlign;
  plan->InitialFrames = (sampleRate * 3 / 4 + 3) / 4 * 4;
  plan->LeadBytes = plan->InitialFrames * plan->BlockAlign;
  const u64 whole = u64(frameCount) * rateDen * plan->BytesPerSecond / rateNum;
  plan->WholeVideo = whole - whole % plan->BlockAlign;
  plan->RateNum = rateNum;
  plan->RateDen = rateDen;
  return true;
}

u32 AviSoundWanted(const AviSoundPlan& plan, u64 calls, u64 written, u64 stillWanted) {
  if (!plan.BlockAlign) return 0;
  // 64 bits: calls x den x bytes per second passes 32 bits within minutes.
  const u64 due = calls * plan.RateDen * plan.BytesPerSecond / plan.RateNum + plan.LeadBytes;
  u64 wanted = due > written ? due - written : 0;
  if (wanted > stillWanted) wanted = stillWanted;
  wanted -= wanted % plan.BlockAlign;
  return wanted > 0x7FFFFFFF ? 0x7FFFFFFF - 0x7FFFFFFF % plan.BlockAlign : u32(wanted);
}

namespace {

u32 Le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | u32(p[3]) << 24; }

// The data of the first chunk `id` (with list kind `kind` for "LIST") among the chunks of
// [at, end), and its end; false when there is none whole in the bytes.
bool FindChunk(const u8* b, size_t at, size_t end, const char* id, const char* kind,
               size_t* data, size_t* dataEnd) {
  while (at + 8 <= end) {
    const u32 size = Le32(b + at + 4);
    if (size > end - at - 8) return false;
    const bool list = memcmp(b + at, "LIST", 4) == 0;
    const bool kindMatches = !kind || (list && size >= 4 && memcmp(b + at + 8, kind, 4) == 0);
    if (memcmp(b + at, id, 4) == 0 && kindMatches) {
      *data = at + 8 + (kind ? 4 : 0);
      *dataEnd = at + 8 + size;
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

namespace {

// The first stream list's header and format in the hdrl list; false when they are not whole
// in the bytes.
bool FirstStreamList(const u8* head, size_t size, size_t* hdrl, size_t* hdrlEnd, size_t* strl,
                     size_t* strlEnd) {
  if (size < 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "AVI ", 4) != 0) return false;
  return FindChunk(head, 12, size, "LIST", "hdrl", hdrl, hdrlEnd) &&
         FindChunk(head, *hdrl, *hdrlEnd, "LIST", "strl", strl, strlEnd);
}

// The strh's offset of the Avi stream header field dwLength.
const size_t kStreamHeaderLengthAt = 32;

}  // namespace

size_t AviPlainVideoHandlerAt(const u8* head, size_t size) {
  size_t hdrl, hdrlEnd, strl, strlEnd, strh, strhEnd, strf, strfEnd;
  if (!FirstStreamList(head, size, &hdrl, &hdrlEnd, &strl, &strlEnd) ||
      !FindChunk(head, strl, strlEnd, "strh", nullptr, &strh, &strhEnd) ||
      !FindChunk(head, strl, strlEnd, "strf", nullptr, &strf, &strfEnd))
    return 0;
  // The stream header's type and handler; the format's compression (a bitmap header).
  if (strhEnd - strh < 8 || memcmp(head + strh, "vids", 4) != 0) return 0;
  if (strfEnd - strf < 20 || Le32(head + strf + 16) != 0) return 0;
  return strh + 4;
}

size_t AviSoundLengthAt(const u8* head, size_t size) {
  size_t hdrl, hdrlEnd, strl, strlEnd;
  if (!FirstStreamList(head, size, &hdrl, &hdrlEnd, &strl, &strlEnd)) return 0;
  // The stream lists follow one another in the hdrl list.
  for (size_t at = strl - 12; at + 12 <= hdrlEnd;) {
    size_t list, listEnd, strh, strhEnd;
    if (!FindChunk(head, at, hdrlEnd, "LIST", "strl", &list, &listEnd)) return 0;
    if (FindChunk(head, list, listEnd, "strh", nullptr, &strh, &strhEnd) &&
        strhEnd - strh >= kStreamHeaderLengthAt + 4 && memcmp(head + strh, "auds", 4) == 0)
      return strh + kStreamHeaderLengthAt;
    at = listEnd + (listEnd & 1);
  }
  return 0;
}
