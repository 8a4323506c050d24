// The exported opening calls of the compressed sound writer: the sound input opened by name,
// and the writer's switches.
#include "media/sound_input/sound_source.h"
#include "media/sound_output/csfile.h"

namespace {

const s32 kDefaultQuality = 104;

}  // namespace

extern "C" CSFile* QORAPI CSFileOpen(const char* name, u32 quality, u32 repeatInput, u32 repeatAll,
                                     u32 leadInMs, u32 lengthMs, u32 rate, u32 bits, u32 channels,
                                     s32 start, s32 end, u32 track, u32 rawFormat, u32 skip,
                                     MessageCallback callback) {
  SoundSourceRequest r{name, rate, bits, channels, start, end, track, rawFormat, skip, callback};
  if (rawFormat) {
    // A raw file is read at the rate its format names, in its own width and channels.
    r.Rate = RawSoundRate(rawFormat);
    r.Bits = 0;
    r.Channels = 0;
  }
  SoundSource source;
  if (!SoundSourceOpen(r, &source)) return nullptr;
  const CSFileSettings settings{quality, repeatInput, repeatAll, leadInMs, lengthMs, rawFormat >= kRawSoundWithRate};
  return CSFileOpenSource(settings, source);
}

extern "C" void QORAPI CSFileCommandline(char* line, u32* level, u32* flag, u32* rate, u32* bits,
                                         u32* channels, s32* start, s32* end, u32* track, u32* rawFormat,
                                         u32* skip) {
  const s32 quality = GetSwitchNum(line, 'L', kDefaultQuality);
  if (level) *level = u32(quality);
  const bool present = GetSwitch(line, 'P');
  if (flag) *flag = present ? 1 : 0;
  ReadSoundInputSwitches(line, rate, bits, channels, start, end, track, rawFormat, skip);
}
