// Prints a Vexa file's header, audio track table and frame index, after the same checks
// MovieOpen makes; on a file it cannot open it prints the open's message and exits 1.
#include <stdio.h>

#include "decoder/movie.h"

namespace {

// The FFT bit is tested before the DCT bit, so a track with both set is reported as FFT. One with
// neither prints "none", the kind vxadecode skips as never played.
void PrintTrack(const Movie* m, u32 t) {
  u32 f = m->TrackFormats[t];
  const char* coding = (f & kTrackFft) ? "FFT" : (f & kTrackDct) ? "DCT" : "none";
  printf("  track %u: id %u, %u Hz, %s, %u-bit, %s coded, at most %u bytes a frame\n", t, m->TrackIds[t],
         f & kTrackRateMask, (f & kTrackStereo) ? "stereo" : "mono", (f & kTrack16Bit) ? 16 : 8, coding,
         m->MaxDecodedBytes[t]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vxainfo FILE.vxa\n");
    return 2;
  }
  Movie* m = MovieOpen(argv[1], kOpenNoIoThread | kOpenNoVideo | kOpenNoFill);
  if (!m) {
    printf("%s\n", MovieLastError());
    return 1;
  }
  // The swapped-chroma flag is tested first and wins if both flags are set. It covers two versions
  // that the flags do not tell apart, so 'g' is printed as "f or g".
  char version = (m->OpenFlags & kOpenSwappedChroma) ? 'g' : (m->OpenFlags & kOpenOldColours) ? 'h' : 'i';
  printf("%s: Vexa file (version %s)\n", argv[1], version == 'i' ? "i" : version == 'h' ? "h" : "f or g");
  printf("  %u x %u pixels, %u/%u frames per second, %u frames (index holds %u)\n", m->FileWidth, m->FileHeight,
         m->FileRateNum, m->FileRateDen, m->FrameCount, m->IndexFrameCount);
  // PeakSecondFirstFrame counts from 0, so 1 is added to match the frame numbers in the index
  // listing.
  printf("  file size %u bytes, largest frame %u bytes, peak second %u bytes from frame %u\n",
         m->FileSizeMinus8 + 8, m->LargestFrameSize, m->PeakSecondBytes, m->PeakSecondFirstFrame + 1);
  printf("  video flags 0x%08X:%s%s scale mode %u\n", m->VideoFlags, (m->VideoFlags & kVideoGray) ? " grayscale," : "",
         (m->VideoFlags & kVideoAlpha) ? " alpha," : "", (m->VideoFlags & kVideoScaleMask) >> kVideoScaleShift);
  printf("  %u audio track%s\n", m->AudioTrackCount, m->AudioTrackCount == 1 ? "" : "s");
  for (u32 t = 0; t < m->AudioTrackCount; t++) PrintTrack(m, t);
  printf("  frame index:\n");
  // A frame's size is the distance to the next entry's offset, so the index must hold FrameCount +
  // 1 entries, the last marking where the final frame ends. Offsets 1000 and 1600 give 600 bytes.
  // Entries also carry the key-frame bit, so offsets are taken through IndexOffset before
  // subtracting.
  for (u32 k = 0; k < m->FrameCount; k++) {
    u32 at = IndexOffset(m->FrameIndex[k]);
    printf("    frame %5u at %10u, %8u bytes%s\n", k + 1, at, IndexOffset(m->FrameIndex[k + 1]) - at,
           (m->FrameIndex[k] & kIndexKeyFrame) ? ", key" : "");
  }
  MovieClose(m);
  return 0;
}
