/*
 * Reads the sound input's switches from a command line into whichever variables the caller
 * supplies; a switch whose pointer is null is still read, except for the raw format group.
 */
#include "media/sound_input/sound_source.h"

namespace {

const s32 kDefaultRawRate = 11025;
const s32 kRawChoices = 5;  // Y1 8-bit mono ... Y4 16-bit stereo, Y5 8-bit mono

template <typename T>
void Store(T* where, T value) {
  if (where) *where = value;
}

}  // namespace

void ReadSoundInputSwitches(char* line, u32* rate, u32* bits, u32* channels, s32* start, s32* end,
                            u32* track, u32* rawFormat, u32* skip) {
  Store(rate, u32(GetSwitchNum(line, 'R', 0)));
  Store(channels, u32(GetSwitchNum(line, 'C', 0)));
  Store(bits, u32(GetSwitchNum(line, 'B', 0)));
  Store(start, GetSwitchNum(line, 'S', 0));
  Store(end, GetSwitchNum(line, 'E', 0));
  Store(track, u32(GetSwitchNum(line, 'T', 0)));
  // Without rawFormat, Y, D and K stay in the line and *skip is not written.
  if (!rawFormat) return;
  const s32 choice = GetSwitchNum(line, 'Y', 0);
  if (choice < 1 || choice > kRawChoices) {
    *rawFormat = u32(choice);
    Store(skip, 0u);
    return;
  }
  // Y2 without D gives 1 + (11025 << 3) = 88201, 8-bit stereo; Y5 sets just the ignored bit 2
  // below the rate.
  const u32 sampleRate = u32(GetSwitchNum(line, 'D', kDefaultRawRate));
  *rawFormat = u32(choice - 1) + (sampleRate << kRawSoundRateShift);
  Store(skip, u32(GetSwitchNum(line, 'K', 0)));
}
