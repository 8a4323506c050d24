/*
 * Works out the names of a numbered series of still images and the amount of sound that goes with
 * each step of an AVI's video. Both halves have the same shape: a make function checks its input
 * once and fills a plain struct, and a second function answers from that struct for each frame.
 * Nothing is kept between calls, so the caller holds the frame index and the running sound totals.
 */
#include "media/ogfile_plan.h"

#include <string.h>

namespace {

// The extension's '.' (after the last folder separator), or null.
const char* ExtensionOf(const char* name) {
  const char* dot = strrchr(name, '.');
  if (!dot) return nullptr;
  // A separator behind the last dot means the dot belongs to a folder: "a.b\c" has no extension.
  for (const char* p = dot; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') return nullptr;
  return dot;
}

// Appends src to out (size bytes) as far as it fits.
void AppendCut(char* out, size_t size, const char* src) {
  // The text in out must already be terminated, so callers zero out[0] before the first append.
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

// The width goes by the count, not by the last index: 10 frames get two digits though they end at
// 9. A single frame gets no counter.
u32 StillCounterDigits(u32 frameCount) {
  if (frameCount >= 10000) return 5;
  if (frameCount >= 1000) return 4;
  if (frameCount >= 100) return 3;
  if (frameCount >= 10) return 2;
  return frameCount >= 2 ? 1 : 0;
}

bool StillPatternMake(StillNamePattern* p, const char* name, u32 frameCount) {
  // The zeroes also terminate Stem and Ext, which are copied below without their own.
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
    // Digits are filled from the right, so index 7 at width 3 gives "007"; an index wider than the
    // pattern keeps all its digits.
    for (u32 i = digits, v = index; i > 0; --i, v /= 10) counter[i - 1] = char('0' + v % 10);
  }
  const size_t total = strlen(p.Stem) + strlen(counter) + strlen(p.Ext);
  // Refusing here means that the appends below cannot cut the name.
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
  // The upper bound on the rate also keeps the 32-bit products below from overflowing.
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || sampleRate == 0 ||
      sampleRate > 1000000 || rateNum == 0 || rateDen == 0)
    return false;
  plan->SampleRate = sampleRate;
  plan->Bits = bits;
  plan->Channels = channels;
  plan->BlockAlign = bits / 8 * channels;
  plan->BytesPerSecond = sampleRate * plan->BlockAlign;
  // Three quarters of a second, rounded up to a multiple of 4 frames: 22050 gives 16537, then
  // 16540.
  plan->InitialFrames = (sampleRate * 3 / 4 + 3) / 4 * 4;
  plan->LeadBytes = plan->InitialFrames * plan->BlockAlign;
  const u64 whole = u64(frameCount) * rateDen * plan->BytesPerSecond / rateNum;
  plan->WholeVideo = whole - whole % plan->BlockAlign;
  plan->RateNum = rateNum;
  plan->RateDen = rateDen;
  return true;
}

u32 AviSoundWanted(const AviSoundPlan& plan, u64 calls, u64 written, u64 stillWanted) {
  // A plan that was refused is all zero; leaving here avoids dividing by its RateNum.
  if (!plan.BlockAlign) return 0;
  // 64 bits: calls x den x bytes per second passes 32 bits within minutes.
  const u64 due = calls * plan.RateDen * plan.BytesPerSecond / plan.RateNum + plan.LeadBytes;
  u64 wanted = due > written ? due - written : 0;
  if (wanted > stillWanted) wanted = stillWanted;
  wanted -= wanted % plan.BlockAlign;
  // The cap is itself a whole number of blocks: with 4-byte blocks it is 0x7FFFFFFC.
  return wanted > 0x7FFFFFFF ? 0x7FFFFFFF - 0x7FFFFFFF % plan.BlockAlign : u32(wanted);
}
