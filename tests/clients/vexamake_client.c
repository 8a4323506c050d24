/* A program that uses vexamake as a user's program does: the public header, the import
 * library, nothing else. It compresses a small movie, rewrites it with an added sound track
 * (stdcall callbacks in both directions on i686) and checks the results.
 * usage: vexamake_client WORKDIR */
#include <stdio.h>
#include <string.h>

#include "vexamake.h"

/* A generic pointer type: main compares the table's entries with null and does not call through
   them. */
typedef void (*ExportedFunction)(void);
extern const ExportedFunction vexamake_exports[];
extern const unsigned vexamake_export_count;

enum { kWidth = 32, kHeight = 16, kFrames = 3 };

static int failures;
/* pcmCalls counts the callbacks, and its address also serves as the user data that Silence expects
   back. */
static unsigned errors, pcmCalls;

static void Check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

static s32 QORAPI Status(s32 level, void* source, const char* text) {
  (void)source;
  if (level == VEXAMAKE_ERROR) {
    printf("error: %s\n", text);
    ++errors;
  }
  return 0;
}

/* Fills the whole request and reports it as delivered; zero bytes are silence in the signed 16-bit
   format main asks for. */
static u32 QORAPI Silence(void* source, void* userData, void* buffer, u32 bytes) {
  (void)source;
  ++pcmCalls;
  Check(userData == (void*)&pcmCalls, "the PCM callback gets its user data");
  memset(buffer, 0, bytes);
  return bytes;
}

/* Returns what VexaMakeClose reports, or 0 if no handle was made, which then fails main's size
   check too. */
static u64 MakeMovie(const char* name) {
  static u8 pixels[kWidth * kHeight * 4];
  u32 f, i;
  VexaMakeHandle h = VexaMake(name, kWidth * 4, kWidth, kHeight, kFrames, 0, 0, 10, 1, 0, NULL, 2, Status);
  Check(h != NULL, "VexaMake");
  if (!h) return 0;
  for (f = 0; f < kFrames; ++f) {
    /* The sum wraps at 256, and f shifts every byte by 40, so successive frames differ: byte 40 is
       24 in frame 0 and 64 in frame 1. */
    for (i = 0; i < sizeof pixels; ++i) pixels[i] = (u8)(i * 7 + f * 40);
    VexaMakePutVideo(h, 2000, 0xFFFFFFFFu, f == 0, pixels);
  }
  Check(VexaMakeFlush(h) == 1, "VexaMakeFlush");
  /* Reads the struct directly, which tests that the public header and the library agree on its
     layout; it has to come before the handle is closed. */
  Check(h->FramesDeclared == kFrames, "the handle's fields");
  return VexaMakeClose(h, 0);
}

/* Gives -1 when the file cannot be opened or measured, a value that cannot match a size above 0. */
static long SizeOf(const char* name) {
  long size = -1;
  FILE* f = fopen(name, "rb");
  if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (f) fclose(f);
  return size;
}

int main(int argc, char** argv) {
  char movie[260], mixed[260];
  u64 made;
  u32 written;
  unsigned i;
  VexaMakeAudioTrack track;
  if (argc != 2) {
    printf("usage: vexamake_client WORKDIR\n");
    return 2;
  }
  for (i = 0; i < vexamake_export_count; ++i) Check(vexamake_exports[i] != NULL, "an export resolves");
  snprintf(movie, sizeof movie, "%s\\client.vxa", argv[1]);
  snprintf(mixed, sizeof mixed, "%s\\client-mixed.vxa", argv[1]);
  /* Clears leftovers of an earlier run, so that an old file cannot pass for new output. The result
     is ignored because the files may not exist. */
  remove(movie);
  remove(mixed);

  /* The second call must return the 2 set by the first, so the order matters; the limit is 1 from
     here on. */
  Check(VexaMakeSetMaxCPUs(2) >= 1 && VexaMakeSetMaxCPUs(1) == 2, "VexaMakeSetMaxCPUs");
  made = MakeMovie(movie);
  Check(made > 0 && (long)made == SizeOf(movie), "VexaMakeClose returns the file's size");

  /* Fields not set below stay zero rather than holding stack garbage. */
  memset(&track, 0, sizeof track);
  track.TrackId = 7;
  track.SampleRate = 8000;
  track.BitsPerSample = 16;
  track.Channels = 1;
  track.Level = 50;
  track.UserData = &pcmCalls;
  track.Callback = Silence;
  written = VexaMix(movie, mixed, 0, 0, 0, 0, 1, &track, Status);
  Check(written > made && (long)written == SizeOf(mixed), "VexaMix adds the track");
  Check(pcmCalls > 0, "VexaMix asks for the track's sound");
  /* VexaMix overwrites the 8000 set above, so a description has to be filled in again before
     another use. */
  Check(track.SampleRate == 0, "VexaMix marks the description as dealt with");
  Check(errors == 0, "no error reports");
  Check(QORTimerRead() < 0x80000000u, "QORTimerRead");
  printf("%u exports, %s\n", vexamake_export_count, failures ? "FAILED" : "all calls passed");
  return failures ? 1 : 0;
}
