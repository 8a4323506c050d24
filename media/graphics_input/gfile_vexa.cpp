// The graphics input's Vexa reader over the decoder core compiled into the tool library: each
// frame decoded and copied whole as 32-bit pixels with alpha; rewound with a seek to frame 1.
// Also the Vexa movie appended to a player program, read through a file handle the reader keeps.
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/file_access.h"
#include "decoder/playback.h"
#include "foundations/cmdline.h"
#include "media/graphics_input/gfile.h"
#include "media/vexa_reading/movie_reading.h"

namespace {

// CopyFlags of the whole-frame copy: 32-bit pixels with alpha; the whole rectangle once the
// movie has been positioned.
const u32 kCopyArgb32 = 5;
const u32 kCopyWholeRectangle = 0x80000000u;

struct VexaReader {
  Movie* Movie;
  void* ProgramFile;  // the player program holding the movie, or null
  u8* Pixels;
  bool CopyWhole;
};

bool ReadVexa(GFileState* g) {
  VexaReader* r = static_cast<VexaReader*>(g->Reader);
  Movie* m = r->Movie;
  if (!g->Positioned) {
    g->Positioned = 1;
    g->FaultPlace = kFaultVexaSkipping;
    for (u32 i = 0; i < g->StartIndex; ++i) {
      GFileReportSkip(g, i);
      MovieDecodeFrame(m);
      MovieAdvanceFrame(m);
    }
    r->CopyWhole = true;
  }
  g->FaultPlace = kFaultVexaDecoding;
  const u32 w = g->Head.SourceWidth, h = g->Head.SourceHeight;
  MovieDecodeFrame(m);
  MovieCopyWholeFrame(m, r->Pixels, s32(w * 4), h, 0, 0,
                      kCopyArgb32 | (r->CopyWhole ? kCopyWholeRectangle : 0));
  r->CopyWhole = false;
  const GFile* head = &g->Head;
  g->Head.FrameDataSize = head->TotalSourceFrames ? u32(head->FileSize / head->TotalSourceFrames) : 0;
  MovieAdvanceFrame(m);
  g->Frame.First = r->Pixels;
  g->Frame.Pitch = ptrdiff_t(w) * 4;
  g->Frame.Bits = 32;
  g->Frame.Is555 = 1;
  g->Frame.Palette = g->SourcePalette;
  g->Frame.Width = w;
  g->Frame.Height = h;
  return true;
}

void RewindVexa(GFileState* g) {
  VexaReader* r = static_cast<VexaReader*>(g->Reader);
  MovieSeekFrame(r->Movie, 1, kSeekAsKeyFrame);
}

void CloseVexa(GFileState* g) {
  VexaReader* r = static_cast<VexaReader*>(g->Reader);
  if (!r) return;
  MovieClose(r->Movie);
  if (r->ProgramFile) FileCloseHandle(r->ProgramFile);
  MemFree(r->Pixels);
  MemFree(r);
  g->Reader = nullptr;
}

const GFileReaderOps kVexaOps = {ReadVexa, RewindVexa, CloseVexa, kFaultVexaDecoding};

int AcceptVexa(GFileState* g, Movie* m, void* programFile) {
  const u64 bytes = u64(m->Width) * m->Height * 4;
  VexaReader* r = static_cast<VexaReader*>(GFileZeroed(sizeof(VexaReader)));
  u8* pixels = bytes && bytes <= kGFileLargestPicture * 4 ? static_cast<u8*>(GFileZeroed(bytes)) : nullptr;
  if (!r || !pixels) {
    MemFree(r);
    MemFree(pixels);
    MovieClose(m);
    if (programFile) FileCloseHandle(programFile);
    return kProbeRefused;
  }
  r->Movie = m;
  r->ProgramFile = programFile;
  r->Pixels = pixels;
  GFileSourceInfo info{GFILE_VEXA, "Vexa", m->Width, m->Height, 32, m->FrameCount,
                       GFileRate(m->RateNum, m->RateDen), m->AudioTrackCount != 0,
                       (m->VideoFlags & kVideoAlpha) != 0};
  for (u32 k = 0; k < kGFileTracks && k < m->AudioTrackCount; ++k) {
    g->AudioFormats[k] = m->TrackFormats[k];
    g->AudioTrackIds[k] = m->TrackIds[k];
  }
  GFileAccept(g, info, &kVexaOps, r);
  return kProbeAccepted;
}

}  // namespace

int GFileProbeVexa(GFileState* g, const char* name) {
  Movie* m = MovieOpenForReading(name, kOpenAlpha);
  if (!m) return kProbeRefused;
  const int answer = AcceptVexa(g, m, nullptr);
  if (answer == kProbeAccepted) CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return answer;
}

int GFileProbeVexaAt(GFileState* g, const char* name, u64 offset) {
  void* file = FileOpenForReading(name);
  if (!file) return kProbeRefused;
  Movie* m = FileSeekTo(file, offset)
                 ? MovieOpenForReading(file, kOpenAlpha | kOpenFileHandle | kOpenNoFill)
                 : nullptr;
  if (!m) {
    FileCloseHandle(file);
    return kProbeRefused;
  }
  const int answer = AcceptVexa(g, m, file);
  if (answer == kProbeAccepted) CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return answer;
}
