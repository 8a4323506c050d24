// A player program's appended movie as a kind of the sound input: the program's string table
// names the byte offset of the movie, which is read as a Plimmer or a Vexa movie from there.
#include <string.h>

#include "decoder/file_access.h"
#include "foundations/compare_nocase.h"
#include "foundations/pe_resources.h"
#include "media/common/media_file.h"
#include "media/sound_input/sfile_plimmer.h"
#include "media/sound_input/sfile_vexa.h"
#include "media/vexa_reading/movie_reading.h"
#include "plimmer/plim_file.h"
#include "plimmer/plim_reader.h"

namespace {

const u32 kResourceBuffer = 4096;

// The length test comes first, so name + n - e never points before the string.
bool EndsWith(const char* name, const char* ext) {
  const size_t n = strlen(name), e = strlen(ext);
  return n >= e && CompareNoCase(name + n - e, ext) == 0;
}

// Read callback for PeSource, whose context is the open MediaFile. A short read counts as failure,
// though dest may be partly filled by then.
bool ReadAt(void* context, u64 offset, void* dest, u32 bytes) {
  MediaFile* f = static_cast<MediaFile*>(context);
  return MediaFileSeek(f, offset) && MediaFileRead(f, dest, bytes) == bytes;
}

// The offset holds only when this returns true. The file is closed again here, since each movie
// opener below opens it anew by name.
bool AppendedOffset(const char* name, u64* offset) {
  MediaFile* f = MediaFileOpenRead(name, kResourceBuffer);
  if (!f) return false;
  PeSource source{ReadAt, f, MediaFileSize(f)};
  const bool found = PeEmbeddedVideoOffset(&source, offset);
  MediaFileClose(f);
  return found;
}

PlimMovie* OpenPlimmerAt(const char* name, u64 offset) {
  PlimFile file;
  if (!PlimPlatformOpenName(name, &file)) return nullptr;
  // No movie owns the file yet, so a failed seek has to close it here.
  if (!file.Ops->SeekTo(file.File, offset)) {
    file.Ops->Close(file.File);
    return nullptr;
  }
  return PlimOpenFile(file, true, 0, 0);  // the movie closes the file
}

// On success the handle goes back beside the movie, for SFileBindVexa to receive; on failure it is
// closed here and *handle is null.
Movie* OpenVexaAt(const char* name, u64 offset, void** handle) {
  *handle = FileOpenForReading(name);
  if (!*handle) return nullptr;
  Movie* m = FileSeekTo(*handle, offset) ? MovieOpenForReading(*handle, kOpenFileHandle | kOpenNoFill) : nullptr;
  if (!m) {
    FileCloseHandle(*handle);
    *handle = nullptr;
  }
  return m;
}

}  // namespace

bool SFileOpenPlayerProgram(const SFileRequest& r, SFileSource* source, bool* failed) {
  if (!EndsWith(r.Name, ".EXE") && !EndsWith(r.Name, ".SCR")) return false;
  u64 offset;
  if (!AppendedOffset(r.Name, &offset)) return false;
  SFileCopyName(source->Name, r.Name);
  // Once a movie opens, its bind decides the result: a Plimmer movie that fails to bind is not
  // tried as Vexa.
  if (PlimMovie* plim = OpenPlimmerAt(r.Name, offset)) return SFileBindPlimmer(plim, r, source, failed);
  void* handle = nullptr;
  if (Movie* vexa = OpenVexaAt(r.Name, offset, &handle)) return SFileBindVexa(vexa, r, source, failed, handle);
  return false;
}
