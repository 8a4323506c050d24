// The selection of the process-wide sound output back end.
#include "decoder/sound_output.h"

namespace {

SoundOutEntry g_soundEntry = nullptr;
SoundTrackOpenFunc g_soundOpen = nullptr;
u32 g_soundTracksOpened = 0;

}  // namespace

#if QOR_TOOL_LIBRARY_CORE
// The tool library has no sound output: no back end can be selected, so no open ever plays a
// track, and its sound reaches the tools only through extraction.
SoundTrackOpenFunc SoundSelectedTrackOpen() { return nullptr; }
#else
int SoundOutSelect(SoundOutEntry entry, void* parameter) {
  if (!entry) return 0;
  if (g_soundEntry && g_soundEntry != entry && g_soundTracksOpened > 0) return 0;
  g_soundEntry = entry;
  SoundTrackOpenFunc open = entry(parameter);
  if (open) g_soundOpen = open;
  return g_soundOpen != nullptr;
}

SoundTrackOpenFunc SoundSelectedTrackOpen() { return g_soundOpen; }
#endif
void SoundNoteTrackOpened() { g_soundTracksOpened += 1; }

void SoundOutResetForTest() {
  g_soundEntry = nullptr;
  g_soundOpen = nullptr;
  g_soundTracksOpened = 0;
}
