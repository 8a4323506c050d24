// The sound source the compressed sound writer and the graphics input read, over the sound
// input: every kind of input, trimmed and converted as asked.
#include "media/sound_input/sfile.h"
#include "media/sound_input/sound_source.h"

namespace {

u32 Get(void* handle, void* buffer, u32 bytes) { return SFileGet(static_cast<SFile*>(handle), buffer, bytes); }
void Reset(void* handle) { SFileReset(static_cast<SFile*>(handle)); }
void Close(void* handle) { SFileClose(static_cast<SFile*>(handle)); }

}  // namespace

bool SoundSourceOpen(const SoundSourceRequest& r, SoundSource* source) {
  SFile* f = SFileOpen(r.Name, r.Rate, r.Bits, r.Channels, r.Start, r.End, r.Track, r.RawFormat, r.Skip, r.Callback);
  if (!f) return false;
  *source = SoundSource{f,   f->Rate, f->Bits, f->Channels, f->SourceRate, f->SourceFrameBytes,
                        SFileSourceBytes(f), Get, Reset, Close};
  return true;
}
