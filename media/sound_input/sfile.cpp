// The sound input: the probe chain that binds a kind of input, the trimming, the source buffer
// the kinds fill, the conversion into the caller's format, and the exported calls.
#include "media/sound_input/sfile.h"

#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "media/common/media_file.h"
#include "media/sound_input/sfile_convert.h"
#include "media/sound_input/sfile_trim.h"
#include "media/sound_input/sound_source.h"

namespace {

const char kOpenError[] = "Error opening the audio input file.";
const char kProgress[] = "Processing sound data (%i%%)...";
const u32 kFrameSlack = 4;  // room for a partial sample frame carried to the next refill

// One open sound. Callers hold a pointer to Head, and State casts it back to the whole struct, so
// Head must stay the first member.
struct SFileState {
  SFile Head;
  u32 Kind;
  SFileReader Reader;
  MessageCallback Callback;
  SFileConverter Converter;
  u8* Buffer;
  // The unread bytes lie from ReadPos up to WritePos; Size is the whole allocation, slack
  // included.
  u32 WritePos, ReadPos, Size;
  u64 Total;      // source bytes after trimming
  u64 Remaining;  // of them still to take into the buffer
  // Set only for kinds trimmed by dropping; it stays 0 for those that position themselves.
  u64 Skip;       // source bytes dropped before the first one taken, at each pass
  u64 SkipLeft;
  u32 ProgressGiven;  // a progress message went out in this pass
};

SFileState* State(SFile* f) { return reinterpret_cast<SFileState*>(f); }
const SFileState* State(const SFile* f) { return reinterpret_cast<const SFileState*>(f); }

u64 Smaller(u64 a, u64 b) { return a < b ? a : b; }

// Moves what is left of the buffer to its front and reads behind it until one whole source
// sample frame is there. Skipped bytes are dropped before any is kept.
bool Refill(SFileState* s) {
  const u32 frameBytes = s->Head.SourceFrameBytes;
  const u32 left = s->WritePos - s->ReadPos;
  // The unread rest is a partial frame whose other bytes come with the next read, so it has to be
  // kept in front of them.
  memmove(s->Buffer, s->Buffer + s->ReadPos, left);
  s->ReadPos = 0;
  s->WritePos = left;
  while (s->WritePos - s->ReadPos < frameBytes) {
    if (s->Remaining == 0) return false;
    // Asking for no more than the skip and the remainder together keeps the read from going past
    // the trimmed end.
    const u32 room = u32(Smaller(s->Size - s->WritePos, s->SkipLeft + s->Remaining));
    const u32 got = s->Reader.Read(s->Reader.State, s->Buffer + s->WritePos, room);
    if (got == 0) {
      s->Remaining = 0;  // the source ended early: so does the sound
      return false;
    }
    // With 100 bytes left to skip and 4096 read, 100 are dropped and 3996 move down over them. A
    // read that is dropped whole keeps 0 bytes, and the loop reads again.
    const u32 dropped = u32(Smaller(s->SkipLeft, got));
    s->SkipLeft -= dropped;
    const u32 kept = u32(Smaller(got - dropped, s->Remaining));
    s->Remaining -= kept;
    memmove(s->Buffer + s->WritePos, s->Buffer + s->WritePos + dropped, kept);
    s->WritePos += kept;
  }
  return true;
}

bool NextSourceFrame(void* context, SFileStereo* frame) {
  SFileState* s = static_cast<SFileState*>(context);
  // Fewer bytes than a frame at the end of the source are never decoded: Refill fails and they are
  // left out.
  if (s->WritePos - s->ReadPos < s->Head.SourceFrameBytes && !Refill(s)) return false;
  *frame = SFileDecodeFrame(s->Buffer + s->ReadPos, s->Head.SourceBits, s->Head.SourceChannels);
  s->ReadPos += s->Head.SourceFrameBytes;
  ++s->Head.SourceFramesConsumed;
  return true;
}

// Sets everything a pass changes back to its start, for the open and for each reset. It does not
// move the reader; the caller must have done that.
void StartPass(SFileState* s) {
  SFileConverterStart(&s->Converter, s->Head.SourceRate, s->Head.Rate, s->Head.Bits, s->Head.Channels);
  s->ReadPos = s->WritePos = 0;
  s->Remaining = s->Total;
  s->SkipLeft = s->Skip;
  s->Head.Empty = s->Total == 0 ? 1 : 0;
  s->Head.FramesProduced = 0;
  s->Head.SourceFramesConsumed = 0;
  s->ProgressGiven = 0;
}

void Report(MessageCallback callback, const char* text) {
  if (callback) callback(text, MESSAGE_ERROR);
}

// The source is cleared before each probe, so that nothing a declining kind wrote reaches the next
// one. The buffer size is a default that the probe can replace.
bool TryKind(SFileProbe probe, const SFileRequest& r, SFileSource* source, bool* failed) {
  *source = SFileSource{};
  source->FormatName = "";
  source->BufferBytes = kSFileBufferBytes;
  return probe(r, source, failed);
}

// The first kind that takes the input, in the fixed order.
bool Bind(const SFileRequest& r, SFileSource* source) {
  static const SFileProbe kKinds[] = {SFileOpenList, SFileOpenWave, SFileOpenPlimmer, SFileOpenVexa,
                                      SFileOpenPlayerProgram};
  bool failed = false;
  for (SFileProbe probe : kKinds) {
    if (TryKind(probe, r, source, &failed)) return true;
    // A probe that sets failed ends the search, so no later kind gets to try the input. The
    // general error message is not sent in this case.
    if (failed) return false;
  }
  u32 count = 0;
  const SFileProbe* platform = SFilePlatformProbes(&count);
  for (u32 k = 0; k < count; ++k) {
    if (TryKind(platform[k], r, source, &failed)) return true;
    if (failed) return false;
  }
  Report(r.Callback, kOpenError);
  return false;
}

// Applies the start and end: kinds that position themselves are moved there, the others drop
// the skipped bytes as they read.
bool Trim(const SFileRequest& r, SFileSource* source, SFileState* s) {
  const SFileFrameRate rate = source->FramesAsMs ? SFileFrameRate{0, 1} : source->FrameRate;
  const u64 startMs = SFileStartMs(r.Start, rate);
  const u64 endMs = SFileEndMs(r.End, rate);
  const u32 frameBytes = SFileFrameBytes(source->Bits, source->Channels);
  const SFileTrim trim = source->TrimStyle == kSFileTrimSamples
                             ? SFileTrimSamples(source->Rate, frameBytes, source->Total, startMs, endMs)
                             : SFileTrimBytes(source->Rate, frameBytes, source->Total, startMs, endMs);
  // From here on Total is the trimmed length, which the progress, the output size and each pass
  // count by.
  s->Total = trim.Total;
  if (source->TrimStyle == kSFileTrimDrop) {
    // The reader stays where it is; Refill drops these bytes at the start of every pass.
    s->Skip = trim.Skip;
    return true;
  }
  if (trim.Skip == 0 && startMs == 0) return true;
  // Skip stays 0 for these kinds, so a later pass begins wherever Rewind leaves the reader. A
  // failed move fails the open.
  return source->Reader.Position(source->Reader.State, trim.Skip, startMs);
}

// A value that is not one of the two supported ones falls back to the source's own: 24 bits asked
// of an 8-bit source gives 8.
u32 Pick(u32 asked, u32 a, u32 b, u32 own) { return asked == a || asked == b ? asked : own; }

void Describe(SFileState* s, const SFileRequest& r, const SFileSource& source) {
  SFile& h = s->Head;
  SFileCopyName(h.Name, source.Name);
  SFileCopyName(h.FormatName, source.FormatName);
  h.SourceRate = source.Rate;
  h.SourceBits = source.Bits;
  h.SourceChannels = source.Channels;
  h.SourceFrameBytes = SFileFrameBytes(source.Bits, source.Channels);
  h.Rate = r.Rate ? r.Rate : source.Rate;
  h.Bits = Pick(r.Bits, 8, 16, source.Bits);
  h.Channels = Pick(r.Channels, 1, 2, source.Channels);
  h.FrameBytes = SFileFrameBytes(h.Bits, h.Channels);
  s->Kind = source.Kind;
  s->Reader = source.Reader;
  s->Callback = r.Callback;
}

// Also takes a state whose open failed halfway, so it must work before the buffer exists.
void Free(SFileState* s) {
  if (!s) return;
  if (s->Reader.Close) s->Reader.Close(s->Reader.State);
  MemFree(s->Buffer);
  MemFree(s);
}

}  // namespace

// Ownership of the reader moves during the open: until Describe has copied it into the state it is
// closed directly, afterwards through Free. Bind reports its own failures, so the first return
// adds no message.
SFile* SFileOpenRequest(const SFileRequest& r) {
  SFileSource source;
  if (!Bind(r, &source)) return nullptr;
  SFileState* s = static_cast<SFileState*>(MemAlloc(sizeof(SFileState)));
  if (!s) {
    source.Reader.Close(source.Reader.State);
    Report(r.Callback, kOpenError);
    return nullptr;
  }
  memset(s, 0, sizeof *s);
  Describe(s, r, source);
  // The slack comes on top of the kind's buffer size, so a carried partial frame doesn't shrink
  // the next read below that size.
  s->Size = source.BufferBytes + kFrameSlack;
  s->Buffer = static_cast<u8*>(MemAlloc(s->Size));
  if (!s->Buffer || !Trim(r, &source, s)) {
    Free(s);
    Report(r.Callback, kOpenError);
    return nullptr;
  }
  // Must follow Trim, whose Total and Skip it loads into the counters.
  StartPass(s);
  return &s->Head;
}

// One second of 44100 Hz 16-bit stereo, 176400 bytes, is 44100 frames; as 22050 Hz 8-bit mono it
// becomes 22050 frames of 1 byte.
u64 SFileOutputBytes(const SFile* f) {
  const SFileState* s = State(f);
  const u64 frames = s->Total / f->SourceFrameBytes;
  return SFileConvertedFrames(frames, f->SourceRate, f->Rate) * f->FrameBytes;
}

u64 SFileSourceBytes(const SFile* f) { return State(f)->Total; }

extern "C" SFile* QORAPI SFileOpen(const char* name, u32 rate, u32 bits, u32 channels, s32 start, s32 end,
                                   u32 track, u32 rawFormat, u64 skip, MessageCallback callback) {
  // A null name fails without a message to the callback.
  if (!name) return nullptr;
  SFileRequest r{};
  r.Name = name;
  r.Rate = rate;
  r.Bits = bits;
  r.Channels = channels;
  r.Start = start;
  r.End = end;
  r.Track = track;
  r.RawFormat = rawFormat;
  r.Skip = skip;
  r.Callback = callback;
  return SFileOpenRequest(r);
}

extern "C" u32 QORAPI SFileGet(SFile* f, void* buffer, u32 bytes) {
  if (!f || !buffer) return 0;
  SFileState* s = State(f);
  // The message goes out before converting, so it shows what earlier calls did: the first call on
  // a sound that isn't empty reports 0%. It is sent even when the sound has already ended.
  if (s->Callback) {
    // The share of the source converted so far, in 64 bits; an empty source is done.
    const u64 done = Smaller(s->Converter.Consumed * f->SourceFrameBytes, s->Total);
    const int percent = s->Total ? int(done * 100 / s->Total) : 100;
    char text[64];
    snprintf(text, sizeof text, kProgress, percent);
    s->Callback(text, s->ProgressGiven ? MESSAGE_PROGRESS : MESSAGE_FIRST_OF_PASS);
    s->ProgressGiven = 1;
  }
  if (f->Empty) return 0;
  // The byte count is rounded down to whole output frames: 10 bytes at 4 per frame give 2 frames,
  // and 8 is returned.
  const u32 frames = SFileConvert(&s->Converter, NextSourceFrame, s, static_cast<u8*>(buffer), bytes / f->FrameBytes);
  // Ended is set when a frame is asked for and none comes. A call that takes exactly the last
  // frame leaves Empty at 0, and the next one returns 0 and sets it.
  if (s->Converter.Ended) f->Empty = 1;
  f->FramesProduced = u32(s->Converter.Produced);
  return frames * f->FrameBytes;
}

extern "C" void QORAPI SFileReset(SFile* f) {
  if (!f) return;
  SFileState* s = State(f);
  const bool back = s->Reader.Rewind(s->Reader.State);
  StartPass(s);
  // This has to come after StartPass, which would set both fields as for a full pass. Total and
  // Skip are untouched, so a later reset can still succeed.
  if (!back) {
    s->Remaining = 0;
    f->Empty = 1;
  }
}

extern "C" void QORAPI SFileClose(SFile* f) { Free(f ? State(f) : nullptr); }

extern "C" void QORAPI SFileCommandLine(char* line, u32* rate, u32* bits, u32* channels, s32* start, s32* end,
                                        u32* track, u32* rawFormat, u64* skip) {
  // The switch is read as 32 bits and widened afterwards. Starting from 0, *skip is overwritten
  // even if the call finds nothing to store.
  u32 skipBytes = 0;
  ReadSoundInputSwitches(line, rate, bits, channels, start, end, track, rawFormat, skip ? &skipBytes : nullptr);
  if (skip) *skip = skipBytes;
}

// The buffer at out must hold kMediaNameRoom bytes, since no size is passed in.
bool SFileNameWith(char* out, const char* name, const char* ext) {
  return MediaNameWithExtension(out, kMediaNameRoom, name, ext);
}

void SFileCopyName(char* field, const char* text) {
  size_t n = text ? strlen(text) : 0;
  // Longer text is cut to leave room for the terminator; the field must hold kSFileNameRoom bytes.
  if (n > kSFileNameRoom - 1) n = kSFileNameRoom - 1;
  memcpy(field, text, n);
  field[n] = 0;
}

void SFileSetKind(SFileSource* source, const SFileReader& reader, u32 kind, const char* formatName,
                  SFileTrimStyle trimStyle) {
  source->Reader = reader;
  source->Kind = kind;
  source->FormatName = formatName;
  source->TrimStyle = trimStyle;
}

// The total is in stored bytes before trimming: Trim cuts it down, and Describe takes the other
// three as the source format.
void SFileSetFormat(SFileSource* source, u32 rate, u32 bits, u32 channels, u64 total) {
  source->Rate = rate;
  source->Bits = bits;
  source->Channels = channels;
  source->Total = total;
}
