// Failing COM calls throw HRChecker; every entry point catches it (and anything else), so no
// exception leaves the reader and none reaches the platform's code, which calls only the
// filter's methods. The frame and sound logic over the pulled samples is dshow_pull's.
//
// Building and starting a graph can hang inside the platform on files it half understands, so
// each open runs on a thread of its own with a time limit (dshow_timed_open): when the limit
// passes the open is refused, and the thread closes what it built whenever the platform lets
// it go. That thread is in the multithreaded apartment, which the process keeps alive for the
// graphs it made there; it holds a reference to this module until it ends.
#include "media/movies/dshow_reader.h"

#include <windows.h>
#include <dshow.h>
#include <string.h>

#include "decoder/allocator.h"
#include "media/movies/dshow_base.h"
#include "media/movies/dshow_formats.h"
#include "media/movies/dshow_pull.h"
#include "media/movies/dshow_reader_filter.h"
#include "media/movies/dshow_timed_open.h"

struct DShowReader {
  ICaptureGraphBuilder2* Capture;
  IGraphBuilder* Graph;
  IMediaControl* Control;
  IMediaEvent* Event;
  IMediaSeeking* Seeking;
  IBaseFilter* Source;
  IMediaReaderSamples* Samples;
  bool SeekByTime;
  s64 Duration;  // 100 ns units
  DShowVideoPull Video;
  DShowAudioPull Audio;
  u32 FrameCount;
  FrameRatePair Rate;
  u64 FileSize;
  bool HasSound;
};

HRChecker::HRChecker(HRChecker&& other) noexcept
    : Result(other.Result), Text(other.Text), Detail(other.Detail) {
  other.Text = other.Detail = nullptr;
}

HRChecker::~HRChecker() {
  MemFree(Text);
  MemFree(Detail);
}

namespace {

const DWORD kStateStepMs = 100;
const DWORD kStateLimitMs = 30000;
const s64 kOneSecond = 10000000;
const int kMaxGraphDepth = 16;

void Check(HRESULT hr) {
  if (FAILED(hr)) throw HRChecker(hr);
}

template <typename T>
void Require(T* p) {
  if (!p) throw HRChecker(E_NOINTERFACE);
}

template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

template <typename T>
void QueryOrThrow(IUnknown* from, const IID& iid, T** out) {
  Check(from->QueryInterface(iid, reinterpret_cast<void**>(out)));
  Require(*out);
}

// A media type filled by a call and cleared when it goes.
struct HeldType {
  AM_MEDIA_TYPE Type;
  HeldType() { memset(&Type, 0, sizeof Type); }
  ~HeldType() { MediaTypeClear(&Type); }
};

// The longest an open may take; its thread then finishes alone.
const u32 kOpenLimitMs = 6000;
volatile u32 g_openLimitMs = kOpenLimitMs;
void (*volatile g_openHook)();
bool g_askForAll;

// COM for the process, multithreaded, once. A thread already in another apartment
// (RPC_E_CHANGED_MODE) can use the graph as well, so that is no failure. The graphs are made
// by the open threads in the multithreaded apartment, so the process keeps that apartment for
// as long as it runs (where the platform can: the call is missing before Windows 8, where the
// tool thread's own membership keeps it in the usual case).
bool g_comStarted;
void StartCom() {
  if (g_comStarted) return;
  g_comStarted = true;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  typedef HRESULT(WINAPI * KeepMta)(void** cookie);  // CoIncrementMTAUsage
  HMODULE ole = GetModuleHandleA("ole32.dll");
  KeepMta keep = ole ? reinterpret_cast<KeepMta>(reinterpret_cast<void (*)()>(
                           GetProcAddress(ole, "CoIncrementMTAUsage")))
                     : nullptr;
  void* cookie = nullptr;
  if (keep) keep(&cookie);
}

// An open given up stops at its next step.
void StopIfGivenUp(const TimedOpenJob* job) {
  if (job && TimedOpenGivenUp(job)) throw HRChecker(VFW_E_TIMEOUT);
}

// The graph's last state change, waited for in steps up to a limit.
void WaitForState(DShowReader* r) {
  for (DWORD waited = 0;; waited += kStateStepMs) {
    OAFilterState state;
    const HRESULT hr = r->Control->GetState(kStateStepMs, &state);
    if (hr == S_OK || hr == VFW_S_CANT_CUE) return;
    Check(hr);
    if (waited >= kStateLimitMs) throw HRChecker(VFW_E_TIMEOUT);
  }
}

// ---- pins

// Calls each(pin) for the filter's pins until it answers true; whether one did.
template <typename F>
bool AnyPin(IBaseFilter* filter, F each) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return false;
  IPin* pin = nullptr;
  bool found = false;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    found = each(pin);
    pin->Release();
  }
  pins->Release();
  return found;
}

bool IsDirection(IPin* pin, PIN_DIRECTION wanted) {
  PIN_DIRECTION direction;
  return SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted;
}

bool Offers(IPin* pin, const GUID& major) {
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return false;
  AM_MEDIA_TYPE* type = nullptr;
  bool found = false;
  while (!found && types->Next(1, &type, nullptr) == S_OK) {
    found = type->majortype == major;
    MediaTypeDelete(type);
  }
  types->Release();
  return found;
}

// The filter on the other end of a connected pin, with a reference; null when unconnected.
IBaseFilter* FilterBeyond(IPin* pin) {
  IPin* peer = nullptr;
  if (FAILED(pin->ConnectedTo(&peer)) || !peer) return nullptr;
  PIN_INFO info;
  const bool ok = SUCCEEDED(peer->QueryPinInfo(&info));
  peer->Release();
  return ok ? info.pFilter : nullptr;
}

bool HasUnconnectedOutput(IBaseFilter* filter, const GUID& major) {
  return AnyPin(filter, [&](IPin* pin) {
    IPin* peer = nullptr;
    if (!IsDirection(pin, PINDIR_OUTPUT)) return false;
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      peer->Release();
      return false;
    }
    return Offers(pin, major);
  });
}

// An unconnected sound output anywhere downstream of the filter.
bool FindAudioPin(IBaseFilter* filter, int depth) {
  if (depth > kMaxGraphDepth) return false;
  return AnyPin(filter, [&](IPin* pin) {
    if (!IsDirection(pin, PINDIR_OUTPUT)) return false;
    IBaseFilter* next = FilterBeyond(pin);
    if (!next) return Offers(pin, MEDIATYPE_Audio);
    const bool found = FindAudioPin(next, depth + 1);
    next->Release();
    return found;
  });
}

// Upstream of the filter, the first connection of the major and format type.
bool FindPinType(IBaseFilter* filter, const GUID& major, const GUID& format, AM_MEDIA_TYPE* type,
                 int depth) {
  if (depth > kMaxGraphDepth) return false;
  return AnyPin(filter, [&](IPin* pin) {
    if (!IsDirection(pin, PINDIR_INPUT)) return false;
    HeldType connection;
    if (pin->ConnectionMediaType(&connection.Type) != S_OK) return false;
    if (connection.Type.majortype == major && connection.Type.formattype == format)
      return MediaTypeCopy(type, &connection.Type) == S_OK;
    IBaseFilter* previous = FilterBeyond(pin);
    if (!previous) return false;
    const bool found = FindPinType(previous, major, format, type, depth + 1);
    previous->Release();
    return found;
  });
}

// The rate of an MPEG sequence header upstream, else of the connection's frame duration.
FrameRatePair ProbeRate(DShowReader* r) {
  IBaseFilter* renderer = nullptr;
  QueryOrThrow(r->Samples, IID_IBaseFilter, &renderer);
  const GUID* formats[] = {&FORMAT_MPEGVideo, &FORMAT_MPEG2Video};
  u32 num = 0, den = 0;
  bool fromHeader = false;
  for (const GUID* format : formats) {
    HeldType found;
    if (!FindPinType(renderer, MEDIATYPE_Video, *format, &found.Type, 0)) continue;
    fromHeader = DShowMpegFormatRate(found.Type.pbFormat, found.Type.cbFormat,
                                     format == &FORMAT_MPEG2Video, &num, &den);
    break;
  }
  renderer->Release();
  return DShowChooseRate(fromHeader, num, den, r->Video.Connection.AvgTimePerFrame);
}

// ---- the connection

void ReadVideoFormat(DShowReader* r, DShowVideoFormat* format) {
  HeldType type;
  Check(r->Samples->GetConnectedMediaType(&type.Type));
  if (type.Type.formattype != FORMAT_VideoInfo ||
      !DShowParseVideoInfo(type.Type.pbFormat, type.Type.cbFormat,
                           type.Type.subtype == MEDIASUBTYPE_ARGB32, format))
    throw HRChecker(VFW_E_INVALIDMEDIATYPE);
}

void ReadAudioFormat(DShowReader* r, DShowAudioFormat* format) {
  HeldType type;
  Check(r->Samples->GetConnectedMediaType(&type.Type));
  if (type.Type.formattype != FORMAT_WaveFormatEx ||
      !DShowParseWaveFormat(type.Type.pbFormat, type.Type.cbFormat, format))
    throw HRChecker(VFW_E_INVALIDMEDIATYPE);
}

// ---- seeking: the streaming thread is let go first, so that the graph can pause or stop.

void SeekTo(DShowReader* r, s64 time, bool stopFirst) {
  Check(r->Samples->SetStopping(TRUE));
  Check(stopFirst ? r->Control->Stop() : r->Control->Pause());
  WaitForState(r);
  LONGLONG at = time;
  Check(r->Seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning));
  Check(r->Samples->SetStopping(FALSE));
  Check(r->Control->Run());
  WaitForState(r);
}

DShowReader* Of(void* context) { return static_cast<DShowReader*>(context); }

bool PullSample(void* context, DShowPulledSample* sample) {
  const BYTE* data = nullptr;
  LONG length = 0;
  BOOL changed = FALSE;
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT hr = Of(context)->Samples->GetNextSample(&data, &length, &changed, &start, &stop);
  Check(hr);
  if (hr != S_OK || !data) return false;
  *sample = DShowPulledSample{data, u32(length > 0 ? length : 0), start, stop, changed != FALSE};
  return true;
}
void Seek(void* context, s64 time) { SeekTo(Of(context), time, false); }
void Rewind(void* context) { SeekTo(Of(context), 0, true); }
void ReadVideo(void* context, DShowVideoFormat* format) { ReadVideoFormat(Of(context), format); }
void ReadAudio(void* context, DShowAudioFormat* format) { ReadAudioFormat(Of(context), format); }

DShowPullOps OpsOf(DShowReader* r) {
  return DShowPullOps{r, PullSample, Seek, Rewind, ReadVideo, ReadAudio};
}

// ---- the graph

void AddAcceptedTypes(IMediaReaderSamples* samples, const GUID& major) {
  AM_MEDIA_TYPE type;
  memset(&type, 0, sizeof type);
  type.majortype = major;
  if (major == MEDIATYPE_Audio) {
    type.subtype = MEDIASUBTYPE_PCM;
    type.formattype = FORMAT_WaveFormatEx;
    Check(samples->AddMediaType(&type));
    return;
  }
  const GUID* subtypes[] = {&MEDIASUBTYPE_RGB1,   &MEDIASUBTYPE_RGB4,   &MEDIASUBTYPE_RGB8,
                            &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB24,
                            &MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_ARGB32};
  type.formattype = FORMAT_VideoInfo;
  for (const GUID* subtype : subtypes) {
    type.subtype = *subtype;
    Check(samples->AddMediaType(&type));
  }
}

struct FilterOwner {
  IBaseFilter* Filter;
  ~FilterOwner() {
    if (Filter) Filter->Release();
  }
};

// The file's parser, put in by the graph behind the source's byte stream (with a reference).
// Rendering any stream of the source straight to the reader would try every decoder the
// platform has on each stream of the other kind before it came to the wanted one (seconds, and
// more on a loaded machine); with the parser in, its stream of the wanted kind is rendered
// alone, and a file without one is refused at once.
IBaseFilter* AddParser(DShowReader* r) {
  FilterOwner probe = {StreamProbeFilterCreate()};
  if (!probe.Filter) throw HRChecker(E_OUTOFMEMORY);
  Check(r->Graph->AddFilter(probe.Filter, L"Stream Probe"));
  IPin* output = nullptr;
  AnyPin(r->Source, [&](IPin* pin) {
    IPin* peer = nullptr;
    if (!IsDirection(pin, PINDIR_OUTPUT)) return false;
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      peer->Release();
      return false;
    }
    output = pin;
    output->AddRef();
    return true;
  });
  IPin* input = nullptr;
  AnyPin(probe.Filter, [&](IPin* pin) {
    input = pin;
    input->AddRef();
    return true;
  });
  const HRESULT connected = output && input ? r->Graph->Connect(output, input) : VFW_E_CANNOT_CONNECT;
  IBaseFilter* parser = SUCCEEDED(connected) ? FilterBeyond(output) : nullptr;
  // A filter the graph put between the parser and the probe goes with the probe.
  FilterOwner between = {SUCCEEDED(connected) ? FilterBeyond(input) : nullptr};
  if (input) input->Release();
  if (output) output->Release();
  HRESULT removed = r->Graph->RemoveFilter(probe.Filter);
  if (SUCCEEDED(removed) && between.Filter && between.Filter != parser) removed = r->Graph->RemoveFilter(between.Filter);
  Check(connected);
  if (!parser) throw HRChecker(VFW_E_CANNOT_CONNECT);
  if (FAILED(removed)) {
    parser->Release();
    throw HRChecker(removed);
  }
  return parser;
}

void BuildGraph(DShowReader* r, const char* name, const GUID& major) {
  Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&r->Graph)));
  Require(r->Graph);
  Check(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                         IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&r->Capture)));
  Require(r->Capture);
  Check(r->Capture->SetFiltergraph(r->Graph));
  WCHAR wide[2 * MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, name, -1, wide, int(sizeof wide / sizeof wide[0])))
    throw HRChecker(E_INVALIDARG);
  Check(r->Graph->AddSourceFilter(wide, L"Source", &r->Source));
  Require(r->Source);

  FilterOwner reader = {MediaReaderFilterCreate()};
  if (!reader.Filter) throw HRChecker(E_OUTOFMEMORY);
  QueryOrThrow(reader.Filter, IID_IMediaReaderSamples, &r->Samples);
  AddAcceptedTypes(r->Samples, major);
  Check(r->Graph->AddFilter(reader.Filter, L"Media Reader"));
  if (HasUnconnectedOutput(r->Source, major)) {
    Check(r->Capture->RenderStream(nullptr, &major, r->Source, nullptr, reader.Filter));
  } else {
    FilterOwner parser = {AddParser(r)};
    if (!HasUnconnectedOutput(parser.Filter, major)) throw HRChecker(VFW_E_CANNOT_RENDER);
    Check(r->Capture->RenderStream(nullptr, &major, parser.Filter, nullptr, reader.Filter));
  }

  QueryOrThrow(r->Graph, IID_IMediaControl, &r->Control);
  QueryOrThrow(r->Graph, IID_IMediaEvent, &r->Event);
  QueryOrThrow(r->Graph, IID_IMediaSeeking, &r->Seeking);
  IMediaFilter* timing = nullptr;
  QueryOrThrow(r->Graph, IID_IMediaFilter, &timing);
  const HRESULT noClock = timing->SetSyncSource(nullptr);
  timing->Release();
  Check(noClock);
  if (r->Seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME) == S_OK) {
    Check(r->Seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    LONGLONG duration = 0;
    Check(r->Seeking->GetDuration(&duration));
    r->Duration = duration > 0 ? duration : 0;
    r->SeekByTime = true;
  }
}

u32 FramesOfSeeking(DShowReader* r) {
  if (r->Seeking->IsFormatSupported(&TIME_FORMAT_FRAME) != S_OK) return 0;
  LONGLONG frames = 0;
  Check(r->Seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
  const HRESULT hr = r->Seeking->GetDuration(&frames);
  if (r->SeekByTime) Check(r->Seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  Check(hr);
  return frames > 0 && frames <= 0xFFFFFFFF ? u32(frames) : 0;
}

// Files the platform is not asked about (DShowLeftToOwnReaders); a file that does not open is
// left to the platform's own refusal.
bool LeftToOwnReaders(const char* name) {
  QORFileHandle* file = QORFileOpen(4096, name, QORFILE_READ);
  if (!file) return false;
  u8 head[kDShowHeadBytes];
  const u32 got = QORFileGetNB(file, head, sizeof head);
  QORFileClose(file);
  return DShowLeftToOwnReaders(head, got);
}

u64 SizeOfFile(const char* name) {
  QORFileHandle* file = QORFileOpen(4096, name, QORFILE_READ);
  if (!file) return 0;
  const u64 size = QORFileSize(file);
  QORFileClose(file);
  return size;
}

// Points the record at the frame buffer. Rows of the record's height at the published stride
// always lie inside the buffer (without the memory for that, the stride shrinks to fit).
void PublishFrame(DShowVideo* v, DShowReader* r) {
  const DShowVideoFormat& f = r->Video.Published;
  const u32 rows = v->Height > f.Height ? v->Height : f.Height;
  v->Stride = f.Stride;
  if (rows && !DShowVideoPullReserve(&r->Video, f.Stride * rows)) v->Stride = r->Video.FrameBytes / rows;
  v->Frame = r->Video.Frame;
}

void OpenVideoGraph(DShowVideo* v, DShowReader* r, const char* name, const TimedOpenJob* job) {
  BuildGraph(r, name, MEDIATYPE_Video);
  StopIfGivenUp(job);
  r->Video.Ops = OpsOf(r);
  ReadVideoFormat(r, &r->Video.Connection);
  r->FrameCount = FramesOfSeeking(r);
  r->Video.Duration = r->SeekByTime ? r->Duration : kOneSecond;
  r->FileSize = SizeOfFile(name);
  r->HasSound = FindAudioPin(r->Source, 0);
  r->Rate = ProbeRate(r);
  if (r->FrameCount == 0) r->FrameCount = DShowFramesOfDuration(r->Video.Duration, r->Rate);
  r->Video.SeekByTime = r->SeekByTime;
  r->Video.FrameCount = r->FrameCount;
  r->Video.RateNum = u32(r->Rate.Num);
  r->Video.RateDen = r->Rate.Den;
  if (!DShowVideoPullStart(&r->Video)) throw HRChecker(E_OUTOFMEMORY);
  StopIfGivenUp(job);
  Check(r->Control->Run());
  WaitForState(r);
  // A graph that connects but delivers nothing (the platform does that with some stills) is
  // no reader of the file.
  StopIfGivenUp(job);
  if (!DShowVideoPullFirst(&r->Video)) throw HRChecker(VFW_E_NOT_FOUND);

  const DShowVideoFormat& f = r->Video.Published;
  v->Width = f.Width;
  v->Height = f.Height;
  v->Bits = f.Bits;
  v->Alpha = f.Alpha;
  v->Colours = r->Video.Published.Colours;
  v->FrameCount = r->FrameCount;
  v->Rate = r->Rate;
  v->FileSize = r->FileSize;
  v->HasSound = r->HasSound;
  PublishFrame(v, r);
}

void OpenAudioGraph(DShowAudio* a, DShowReader* r, const char* name, const TimedOpenJob* job) {
  BuildGraph(r, name, MEDIATYPE_Audio);
  StopIfGivenUp(job);
  r->Audio.Ops = OpsOf(r);
  ReadAudioFormat(r, &r->Audio.Format);
  r->Audio.Total = r->Audio.Remaining = DShowAudioTotal(r->Duration, r->Audio.Format);
  Check(r->Control->Run());
  WaitForState(r);
  StopIfGivenUp(job);
  if (!DShowAudioPullFirst(&r->Audio)) throw HRChecker(VFW_E_NOT_FOUND);
  a->SamplesPerSecond = r->Audio.Format.Rate;
  a->BitsPerSample = r->Audio.Format.Bits;
  a->Channels = r->Audio.Format.Channels;
  a->TotalBytes = r->Audio.Total;
}

// Stops the graph and lets everything go; calls nothing that throws.
void CloseReader(DShowReader* r) {
  if (!r) return;
  if (r->Samples) r->Samples->SetStopping(TRUE);
  if (r->Control) r->Control->Stop();
  SafeRelease(r->Samples);
  SafeRelease(r->Source);
  SafeRelease(r->Seeking);
  SafeRelease(r->Event);
  SafeRelease(r->Control);
  SafeRelease(r->Graph);
  SafeRelease(r->Capture);
  DShowVideoPullFree(&r->Video);
  memset(r, 0, sizeof *r);
  MemFree(r);
}

template <typename Record>
Record* NewRecord() {
  Record* record = static_cast<Record*>(MemAlloc(sizeof(Record)));
  DShowReader* reader = static_cast<DShowReader*>(MemAlloc(sizeof(DShowReader)));
  if (!record || !reader) {
    MemFree(record);
    MemFree(reader);
    return nullptr;
  }
  memset(record, 0, sizeof *record);
  memset(reader, 0, sizeof *reader);
  record->Reader = reader;
  return record;
}

// A record with its reader and graph; any failure while the graph is built and run closes
// what was made and gives null.
template <typename Record>
Record* OpenRecord(const char* name, void (*open)(Record*, DShowReader*, const char*, const TimedOpenJob*),
                   void (*close)(Record*), const TimedOpenJob* job) {
  Record* record = NewRecord<Record>();
  if (!record) return nullptr;
  try {
    open(record, record->Reader, name, job);
    return record;
  } catch (...) {
  }
  close(record);
  return nullptr;
}

// ---- the open on a thread of its own

struct OpenWork {
  bool Video;
  void* Record;  // null when the open failed
  char Name[1];  // the caller's name, which need not outlive a given-up open
};

void RunOpen(void* context, const TimedOpenJob* job) {
  OpenWork* w = static_cast<OpenWork*>(context);
  void (*hook)() = g_openHook;
  if (hook) hook();
  if (w->Video)
    w->Record = OpenRecord<DShowVideo>(w->Name, OpenVideoGraph, DShowReaderCloseVideo, job);
  else
    w->Record = OpenRecord<DShowAudio>(w->Name, OpenAudioGraph, DShowReaderCloseAudio, job);
}

void DiscardOpen(void* context) {
  OpenWork* w = static_cast<OpenWork*>(context);
  if (w->Video)
    DShowReaderCloseVideo(static_cast<DShowVideo*>(w->Record));
  else
    DShowReaderCloseAudio(static_cast<DShowAudio*>(w->Record));
  MemFree(w);
}

struct OpenThread {
  void (*Proc)(void* argument);
  void* Argument;
  HMODULE Module;
};

DWORD WINAPI OpenThreadMain(void* parameter) {
  const OpenThread t = *static_cast<OpenThread*>(parameter);
  MemFree(parameter);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  t.Proc(t.Argument);
  if (SUCCEEDED(com)) CoUninitialize();
  // The module stays loaded until the thread is out of it.
  FreeLibraryAndExitThread(t.Module, 0);
}

bool StartOpenThread(void (*proc)(void* argument), void* argument) {
  OpenThread* t = static_cast<OpenThread*>(MemAlloc(sizeof(OpenThread)));
  if (!t) return false;
  *t = OpenThread{proc, argument, nullptr};
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<const char*>(&OpenThreadMain), &t->Module)) {
    MemFree(t);
    return false;
  }
  HANDLE thread = CreateThread(nullptr, 0, OpenThreadMain, t, 0, nullptr);
  if (!thread) {
    FreeLibrary(t->Module);
    MemFree(t);
    return false;
  }
  CloseHandle(thread);
  return true;
}

void* OpenWithLimit(const char* name, bool video) {
  if (!name || (!g_askForAll && LeftToOwnReaders(name))) return nullptr;
  StartCom();
  const size_t length = strlen(name);
  if (length >= 0x10000) return nullptr;
  OpenWork* w = static_cast<OpenWork*>(MemAlloc(u32(sizeof(OpenWork) + length)));
  if (!w) return nullptr;
  w->Video = video;
  w->Record = nullptr;
  memcpy(w->Name, name, length + 1);
  const TimedOpenResult result = TimedOpenRun(TimedOpenWork{w, RunOpen, DiscardOpen}, g_openLimitMs, StartOpenThread);
  if (result == kTimedOpenGaveUp) return nullptr;  // the open's thread frees the work
  void* record = result == kTimedOpenDone ? w->Record : nullptr;
  MemFree(w);
  return record;
}

}  // namespace

DShowVideo* DShowReaderOpenVideo(const char* name) {
  return static_cast<DShowVideo*>(OpenWithLimit(name, true));
}

u32 DShowReaderReadFrame(DShowVideo* v) {
  if (!v || !v->Reader) return 0;
  int taken = 0;
  try {
    taken = DShowPullFrame(&v->Reader->Video, v->NextFrame);
  } catch (...) {
    taken = 0;
  }
  PublishFrame(v, v->Reader);
  ++v->NextFrame;
  return u32(taken);
}

void DShowReaderCloseVideo(DShowVideo* v) {
  if (!v) return;
  CloseReader(v->Reader);
  memset(v, 0, sizeof *v);
  MemFree(v);
}

DShowAudio* DShowReaderOpenAudio(const char* name) {
  return static_cast<DShowAudio*>(OpenWithLimit(name, false));
}

u32 DShowReaderReadAudio(DShowAudio* a, void* buffer, u32 bytes) {
  if (!a || !a->Reader || !buffer) return 0;
  DShowReader* r = a->Reader;
  u32 delivered = 0;
  try {
    delivered = DShowPullAudio(&r->Audio, static_cast<u8*>(buffer), bytes);
  } catch (...) {
    delivered = 0;
  }
  a->SamplesPerSecond = r->Audio.Format.Rate;
  a->BitsPerSample = r->Audio.Format.Bits;
  a->Channels = r->Audio.Format.Channels;
  return delivered;
}

void DShowReaderRewindAudio(DShowAudio* a) {
  if (!a || !a->Reader) return;
  try {
    DShowRewindAudioPull(&a->Reader->Audio);
  } catch (...) {
  }
}

void DShowReaderCloseAudio(DShowAudio* a) {
  if (!a) return;
  CloseReader(a->Reader);
  memset(a, 0, sizeof *a);
  MemFree(a);
}

bool DShowReaderInspect(const DShowVideo* v, DShowReaderProbe* probe) {
  if (!v || !v->Reader) return false;
  probe->LastRequest = v->Reader->Video.LastRequest;
  probe->Duration = v->Reader->Video.Duration;
  probe->SeekByTime = v->Reader->SeekByTime;
  return true;
}

u32 DShowReaderSetOpenLimit(u32 ms) {
  const u32 before = g_openLimitMs;
  g_openLimitMs = ms ? ms : kOpenLimitMs;
  return before;
}

void DShowReaderSetOpenHook(void (*hook)()) { g_openHook = hook; }

u32 DShowReaderOpensLeftRunning() { return TimedOpenLeftRunning(); }

void DShowReaderAskPlatformForAll(bool all) { g_askForAll = all; }
