// The sound input's platform kinds in a build without the platform: none.
#include "media/sound_input/sfile_source.h"

const SFileProbe* SFilePlatformProbes(u32* count) {
  *count = 0;
  return nullptr;
}
