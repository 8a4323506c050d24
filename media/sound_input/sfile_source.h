// What one kind of input gives the sound input: its PCM as stored, read in the kind's own
// pieces, with what the sound input needs to trim and convert it. Each kind's open fills an
// SFileSource; the sound input owns it from then on.
#ifndef MEDIA_SOUND_INPUT_SFILE_SOURCE_H
#define MEDIA_SOUND_INPUT_SFILE_SOURCE_H

#include "media/sound_input/sfile_trim.h"
#include "qor_types.h"
#include "qorutil.h"

// SFileKind.
enum : u32 {
  kSFileWave = 1,  // WAVE or raw PCM
  kSFilePlimmer = 2,
  kSFileAvi = 3,
  kSFileList = 4,
  kSFileQuickTime = 5,
  kSFileVexa = 6,
  kSFileDirectShow = 7,
};

// How a kind starts later than its first byte.
enum SFileTrimStyle : u32 {
  kSFileTrimDrop,     // the sound input reads and drops the skipped bytes
  kSFileTrimSeek,     // Position moves the kind to the skipped bytes
  kSFileTrimSamples,  // the skip counts sample frames, and Position moves the kind by them
};

const u32 kSFileNameRoom = 128;    // the handle's name and format name, terminator included
const u32 kSFileBufferBytes = 16384;

struct SFileReader {
  void* State;
  // At most `capacity` bytes of PCM; 0 at the source's end.
  u32 (*Read)(void* state, u8* buffer, u32 capacity);
  // Moves the start by `skip` (bytes, or sample frames with kSFileTrimSamples) from the first
  // byte, for the trimming; startMs is the same place in milliseconds. Null for kinds that drop.
  bool (*Position)(void* state, u64 skip, u64 startMs);
  // Back to the (trimmed) start; false when that failed, which ends the sound.
  bool (*Rewind)(void* state);
  void (*Close)(void* state);
};

// What the sound input's open asks of a kind.
struct SFileRequest {
  const char* Name;
  u32 Track;      // 1-based; 0: the first
  u32 RawFormat;  // RawSoundFormat, 0: not raw
  u64 Skip;       // raw files: bytes before the sound
  // The format asked for (0 where the source's is wanted): lists open their entries in it.
  u32 Rate, Bits, Channels;
  s32 Start, End;
  MessageCallback Callback;  // null: the kind reports nothing
  // Lists within lists above this open, and where the outermost list reports (once) that an
  // entry was cut off for lying too deep.
  u32 ListDepth;
  MessageCallback ListCallback;
  u32* DepthReported;
};

struct SFileSource {
  SFileReader Reader;
  u32 Kind;
  const char* FormatName;    // "" for Vexa
  char Name[kSFileNameRoom];  // as opened, with the extension that was added
  u32 Rate, Bits, Channels;
  u64 Total;  // bytes of PCM from the first byte
  u32 BufferBytes;  // the largest read the kind makes, at least one sample frame
  SFileFrameRate FrameRate;  // of the source's video, for frame-numbered starts and ends
  SFileTrimStyle TrimStyle;
  // Negative starts and ends count as positive milliseconds (WAVE and raw files).
  bool FramesAsMs;
};

// Each open fills *source and returns true, or returns false when the input is not of its
// kind (and, for a kind that is sure of itself, after reporting why at level 2 through
// *failed = true: the open then fails without trying the other kinds).
typedef bool (*SFileProbe)(const SFileRequest& request, SFileSource* source, bool* failed);

// What every kind's open fills: its reader, kind, format name and way of trimming, and the
// format and length of its sound.
void SFileSetKind(SFileSource* source, const SFileReader& reader, u32 kind, const char* formatName,
                  SFileTrimStyle trimStyle);
void SFileSetFormat(SFileSource* source, u32 rate, u32 bits, u32 channels, u64 total);

// The name with ext added when it has none; false when it does not fit.
bool SFileNameWith(char* out, const char* name, const char* ext);
// Bounded copy into one of the handle's 128-character fields.
void SFileCopyName(char* field, const char* text);

// The kinds, in the order the sound input tries them (sfile_*.cpp).
bool SFileOpenList(const SFileRequest& request, SFileSource* source, bool* failed);
bool SFileOpenWave(const SFileRequest& request, SFileSource* source, bool* failed);
bool SFileOpenPlimmer(const SFileRequest& request, SFileSource* source, bool* failed);
bool SFileOpenVexa(const SFileRequest& request, SFileSource* source, bool* failed);
bool SFileOpenPlayerProgram(const SFileRequest& request, SFileSource* source, bool* failed);
// DirectShow, AVI and QuickTime, each under a crash guard; a build without them has none.
const SFileProbe* SFilePlatformProbes(u32* count);

#endif
