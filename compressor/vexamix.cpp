// The audio mixer, VexaMix: a copy of a Vexa file with audio tracks kept, replaced, removed or
// added. Video packets and kept audio packets are copied byte for byte; new audio goes through
// the compressor's track set-up and audio packet writer.
#include <string.h>

#include "compressor/fanout.h"
#include "compressor/make_output.h"
#include "compressor/vexamake_writer.h"
#include "compressor/vexamix_input.h"
#include "decoder/allocator.h"
#include "decoder/vexa_format.h"
#include "foundations/qorfile.h"
#include "vexamake.h"

namespace {

const s32 kMixFileBuffer = 262144;

// Sample-rate words that mark slots without an encoder.
const u32 kSlotKept = 0, kSlotRemoved = 0xFFFFFFFFu, kSlotIgnored = 0xFFFFFFFEu;

struct MixJob {
  VexaMixStatus Status;
  VexaMakeStatusCallback Callback;
  QORFileHandle* In;
  QORFileHandle* Out;
  char Temp[kMakeNameBytes];
  VexaFileHeader Header;
  u32 InputTracks;
  u32 SlotCount;
  u32 OutputTracks;
  // One block: the input's track table and index, the output index, the audio packet sizes
  // of one frame, the slot plans and the slot states.
  void* Block;
  u32* MaxDecoded;
  u32* Formats;
  u32* Ids;
  u32* Index;
  u32* OutIndex;
  u32* AudioBytes;
  MixDescription* Descriptions;
  MixSlotPlan* Plans;
  MakeTrackState* States;
  u8* Packet;  // the largest input packet
};

void Report(MixJob* j, const char* text) {
  MakeReport(j->Callback, VEXAMAKE_ERROR, &j->Status, text);
}

bool HasEncoder(const MixSlotPlan& p) { return p.Kind == kMixReplaced || p.Kind == kMixAdded; }
bool IsPresent(const MixSlotPlan& p) { return p.Kind == kMixKept || HasEncoder(p); }

// Reads a run of little-endian words; false on a short read.
bool GetWords(QORFileHandle* f, u32* words, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    u8 b[4];
    if (QORFileGet(f, b, 4) != 4) return false;
    words[i] = ReadLe32(b);
  }
  return true;
}

void PutWords(QORFileHandle* f, const u32* words, u32 count) {
  u8 chunk[4096];
  for (u32 i = 0; i < count;) {
    u32 n = 0;
    for (; n < sizeof(chunk) / 4 && i < count; ++n, ++i) WriteLe32(chunk + 4 * n, words ? words[i] : 0);
    QORFilePut(f, chunk, 4 * n);
  }
}

void FreeJob(MixJob* j) {
  if (j->States)
    for (u32 s = 0; s < j->SlotCount; ++s) {
      MemFree(j->States[s].Encoder);
      j->States[s].Encoder = nullptr;
    }
  if (j->In) QORFileClose(j->In);
  j->In = nullptr;
  MemFree(j->Packet);
  j->Packet = nullptr;
  MemFree(j->Block);
  j->Block = nullptr;
  j->States = nullptr;
  j->Status.FirstTrack = nullptr;  // reports after this point must not show freed states
}

// Closes and deletes an unfinished output.
void DropOutput(MixJob* j) {
  if (!j->Out) return;
  QORFileClose(j->Out);
  j->Out = nullptr;
  MakeFinishOutput(nullptr, j->Temp, false, nullptr, nullptr);
}

// Plans and takes the block of tables, index and slots; false when it is too large or the heap
// is out.
bool TakeBlock(MixJob* j, u32 count) {
  const u64 entries = u64(j->Header.IndexFrameCount) + 1;
  const u64 slots = u64(j->InputTracks) + count;
  const u64 total = 4 * (3ull * j->InputTracks + 2 * entries + j->InputTracks) +
                    slots * (sizeof(MixSlotPlan) + sizeof(MakeTrackState)) +
                    u64(count) * sizeof(MixDescription) + 32 * 16;
  // A file whose tables ask for more than the allocator can give is refused as out of memory.
  if (total > kMakeMaxBlockBytes) return false;
  const u32 tracks = j->InputTracks;
  if (tracks) {
    MemPlanFor(&j->MaxDecoded, 4 * tracks);
    MemPlanFor(&j->Formats, 4 * tracks);
    MemPlanFor(&j->Ids, 4 * tracks);
    MemPlanFor(&j->AudioBytes, 4 * tracks);
  }
  MemPlanFor(&j->Index, u32(4 * entries));
  MemPlanFor(&j->OutIndex, u32(4 * entries));
  MemPlanFor(&j->Descriptions, u32(count * sizeof(MixDescription)));
  MemPlanFor(&j->Plans, u32(slots * sizeof(MixSlotPlan)));
  MemPlanFor(&j->States, u32(slots * sizeof(MakeTrackState)));
  j->Block = MemCommit(0);
  if (!j->Block) {
    j->States = nullptr;
    return false;
  }
  memset(j->OutIndex, 0, size_t(4 * entries));
  memset(j->States, 0, size_t(slots * sizeof(MakeTrackState)));
  return true;
}

// The leading-silence wrapper, installed as the PCM callback of replaced and added tracks with
// the track state as user data: the silence owed first, then the caller's own PCM.
u32 QORAPI MixPcmWithSilence(void* source, void* userData, void* buffer, u32 bytes) {
  MakeTrackState* s = static_cast<MakeTrackState*>(userData);
  const u32 silence = bytes < s->LeadingSilence ? bytes : s->LeadingSilence;
  memset(buffer, 0, silence);
  s->LeadingSilence -= silence;
  u32 delivered = silence;
  if (bytes > silence && s->SavedCallback) {
    u32 got = s->SavedCallback(source, s->SavedUserData, static_cast<u8*>(buffer) + silence,
                               bytes - silence);
    if (got > bytes - silence) got = bytes - silence;
    delivered += got;
  }
  return delivered;
}

// Fills every slot's state from its plan; false when an encoder could not be made.
bool BuildSlots(MixJob* j, VexaMakeAudioTrack* descriptions, u32 count, s32 audioStart) {
  for (u32 d = 0; d < count; ++d)
    j->Descriptions[d] = MixDescription{descriptions[d].TrackId, descriptions[d].Callback != nullptr};
  j->OutputTracks = MixPlanSlots(j->Ids, j->InputTracks, j->Descriptions, count, j->Plans);
  j->SlotCount = j->InputTracks + count;
  const VexaFileHeader& h = j->Header;
  for (u32 s = 0; s < j->SlotCount; ++s) {
    const MixSlotPlan& p = j->Plans[s];
    MakeTrackState& st = j->States[s];
    if (p.Description != kMixNone && !j->Status.FirstTrack) j->Status.FirstTrack = &st;
    switch (p.Kind) {
      case kMixKept:
        st.SampleRate = kSlotKept;
        st.MaxDecodedBytes = j->MaxDecoded[p.InputTrack];
        st.Format = j->Formats[p.InputTrack];
        st.TrackId = j->Ids[p.InputTrack];
        break;
      case kMixReplaced:
      case kMixAdded: {
        const VexaMakeAudioTrack& d = descriptions[p.Description];
        if (!MakeTrackInit(&d, &st, h.FrameCount, h.FrameRateNum, h.FrameRateDen)) return false;
        st.SavedCallback = st.Callback;
        st.SavedUserData = st.UserData;
        st.Callback = MixPcmWithSilence;
        st.UserData = &st;
        st.LeadingSilence =
            MixLeadingSilence(audioStart, st.BytesPerSecond, h.FrameRateNum, h.FrameRateDen);
        break;
      }
      case kMixRemoved:
        st.SampleRate = kSlotRemoved;
        st.TrackId = j->Ids[p.InputTrack];
        break;
      default:
        st.SampleRate = kSlotIgnored;
        break;
    }
  }
  // Every description has been dealt with.
  for (u32 d = 0; d < count; ++d) descriptions[d].SampleRate = 0;
  return true;
}

// The header area: the header, the track table of the present slots and the output index. The
// placeholder written first carries a zeroed magic, so an unfinished output is never taken for
// a Vexa file.
void PutHeaderArea(MixJob* j, bool final, u32 largest) {
  QORFileHandle* out = j->Out;
  VexaFileHeader v = j->Header;
  v.AudioTrackCount = j->OutputTracks;
  v.LargestFrameSize = largest;
  if (final) {
    v.FileSizeMinus8 = u32(QORFileSize(out) - 8);
  } else {
    memset(v.Magic, 0, 4);
    v.FileSizeMinus8 = 0;
    v.FrameCount = 0;
  }
  u8 bytes[kVexaHeaderBytes];
  VexaFormatHeader(v, bytes);
  QORFileSetPos64(out, 0);
  QORFilePut(out, bytes, kVexaHeaderBytes);
  for (u32 s = 0; s < j->SlotCount; ++s)
    if (IsPresent(j->Plans[s])) QORFilePut32(out, final ? j->States[s].MaxDecodedBytes : 0);
  for (u32 s = 0; s < j->SlotCount; ++s)
    if (IsPresent(j->Plans[s])) QORFilePut32(out, final ? j->States[s].Format : 0);
  for (u32 s = 0; s < j->SlotCount; ++s)
    if (IsPresent(j->Plans[s])) QORFilePut32(out, final ? j->States[s].TrackId : 0);
  PutWords(out, final ? j->OutIndex : nullptr, j->Header.IndexFrameCount + 1);
}

enum FrameResult { kFrameDone, kFrameBadInput, kFrameTooLarge };

// Copies frame f: the kept audio packets and the video packet from the input, the new audio
// packets from the encoders.
FrameResult MixFrame(MixJob* j, u32 f, u64 dataStart, u32* largest) {
  const u32 begin = IndexOffset(j->Index[f]);
  const u32 size = IndexOffset(j->Index[f + 1]) - begin;
  if (QORFileGetPos(j->In) != dataStart + begin) QORFileSetPos64(j->In, dataStart + begin);
  if (size && QORFileGet(j->In, j->Packet, size) != size) return kFrameBadInput;
  u32 video = 0;
  if (!MixSplitPacket(j->Packet, size, j->InputTracks, j->AudioBytes, &video)) return kFrameBadInput;

  QORFileHandle* out = j->Out;
  const u64 start = QORFileGetPos(out);
  j->OutIndex[f] = u32(start) | (j->Index[f] & kIndexKeyFrame);
  u32 at = 0;
  for (u32 s = 0; s < j->SlotCount; ++s) {
    const MixSlotPlan& p = j->Plans[s];
    if (p.Kind == kMixKept) QORFilePut(out, j->Packet + at, j->AudioBytes[p.InputTrack]);
    if (HasEncoder(p))
      MakeWriteAudioPacket(out, &j->States[s], f, j->Header.FrameRateNum, j->Header.FrameRateDen,
                           &j->Status);
    if (p.InputTrack != kMixNone) at += j->AudioBytes[p.InputTrack];
  }
  QORFilePut(out, j->Packet + video, size - video);
  const u64 end = QORFileGetPos(out);
  // Index entries are 32-bit offsets.
  if (end > 0xFFFFFFFFu) return kFrameTooLarge;
  j->OutIndex[f + 1] = u32(end) | (j->Index[f + 1] & kIndexKeyFrame);
  if (end - start > *largest) *largest = u32(end - start);
  return kFrameDone;
}

// Reads and checks the input's header, track table and index; reports and returns false on a
// bad file or when memory runs out.
bool ReadInput(MixJob* j, u32 offset, u32 rateNum, u32 rateDen, u32 count) {
  const u64 fileBytes = QORFileSize(j->In);
  const u64 dataBytes = fileBytes > offset ? fileBytes - offset : 0;
  j->Status.InputSize = u32(fileBytes);
  u8 bytes[kVexaHeaderBytes];
  VexaFileHeader& h = j->Header;
  QORFileSetPos64(j->In, offset);
  if (dataBytes < kVexaHeaderBytes || QORFileGet(j->In, bytes, kVexaHeaderBytes) != kVexaHeaderBytes) {
    Report(j, kMixNotVexa);
    return false;
  }
  VexaParseHeader(bytes, &h);
  // A file without frames has nothing to copy (a compression that has not written one yet).
  if (VexaVersion(h.Magic) && h.FrameCount == 0) {
    Report(j, VexaCheckMessage(kVexaNoFrames));
    return false;
  }
  if (!MixCheckHeader(h, rateNum, rateDen, dataBytes)) {
    Report(j, kMixNotVexa);
    return false;
  }
  j->InputTracks = h.AudioTrackCount;
  if (!TakeBlock(j, count)) {
    Report(j, kMakeOutOfMemory);
    return false;
  }
  u32 largest = 0;
  const bool read = GetWords(j->In, j->MaxDecoded, j->InputTracks) &&
                    GetWords(j->In, j->Formats, j->InputTracks) &&
                    GetWords(j->In, j->Ids, j->InputTracks) &&
                    GetWords(j->In, j->Index, h.IndexFrameCount + 1);
  if (!read || !MixCheckIndex(h, j->Index, dataBytes, &largest)) {
    Report(j, kMixNotVexa);
    return false;
  }
  // Entries past FrameCount are never read: a file still being written leaves them 0.
  j->Packet = static_cast<u8*>(MemAlloc(largest ? largest : 4));
  if (!j->Packet) {
    Report(j, kMakeOutOfMemory);
    return false;
  }
  return true;
}

}  // namespace

extern "C" u32 QORAPI VexaMix(const char* input, const char* output, u32 offset, u32 rateNum,
                              u32 rateDen, s32 audioStart, u32 count,
                              VexaMakeAudioTrack* tracks, VexaMakeStatusCallback status) {
  if (!count || !tracks) return 0;
  FanOutThreads();  // the process-wide thread count is set on the library's first call
  MixJob job;
  memset(&job, 0, sizeof(job));
  MixJob* j = &job;
  j->Callback = status;
  j->In = input ? QORFileOpen(kMixFileBuffer, input, QORFILE_READ) : nullptr;
  if (!j->In) {
    Report(j, kMixOpenFailed);
    return 0;
  }
  if (!ReadInput(j, offset, rateNum, rateDen, count)) {
    FreeJob(j);
    return 0;
  }
  VexaFileHeader& h = j->Header;
  if (rateNum && rateDen) {
    h.FrameRateNum = rateNum;
    h.FrameRateDen = rateDen;
  }
  if (MakeTempName(output, j->Temp)) j->Out = QORFileCreate(kMixFileBuffer, j->Temp);
  if (!j->Out) {
    Report(j, kMixCreateFailed);
    FreeJob(j);
    return 0;
  }
  j->Status.Width = h.Width;
  j->Status.Height = h.Height;
  j->Status.FrameCount = h.FrameCount;
  j->Status.RateNum = h.FrameRateNum;
  j->Status.RateDen = h.FrameRateDen;
  if (!BuildSlots(j, tracks, count, audioStart)) {
    Report(j, kMakeOutOfMemory);
    DropOutput(j);
    FreeJob(j);
    return 0;
  }

  PutHeaderArea(j, false, 0);
  const u64 dataStart = offset;
  u32 largest = 0;
  bool cancelled = false;
  FrameResult result = kFrameDone;
  for (u32 f = 0; f < h.FrameCount && !cancelled; ++f) {
    j->Status.Frame = f;
    j->Status.OutputPos = u32(QORFileGetPos(j->Out));
    // A cancel still writes this frame.
    if (status && status(VEXAMAKE_PROGRESS, &j->Status, "")) cancelled = true;
    result = MixFrame(j, f, dataStart, &largest);
    if (result != kFrameDone || j->Out->WriteError) break;
  }
  QORFileClose(j->In);
  j->In = nullptr;
  if (result == kFrameDone && !j->Out->WriteError) {
    PutHeaderArea(j, true, largest);
    // On the disk before it can take the target's place.
    QORFileFlush(j->Out, true);
  }
  const u32 size = u32(QORFileSize(j->Out));
  FreeJob(j);
  // A failure is found before the target is touched: it stays, the temporary file goes.
  if (result == kFrameBadInput) {
    DropOutput(j);
    Report(j, kMixNotVexa);
    return 0;
  }
  if (result == kFrameTooLarge || j->Out->WriteError) {
    DropOutput(j);
    Report(j, kMixWriteFailed);
    return 0;
  }
  const bool closed = QORFileClose(j->Out) != 0;
  j->Out = nullptr;
  if (!closed) {
    MakeFinishOutput(output, j->Temp, false, j->Callback, &j->Status);
    Report(j, kMixWriteFailed);
    return 0;
  }
  MakeFinishOutput(output, j->Temp, !cancelled, j->Callback, &j->Status);
  return size;
}
