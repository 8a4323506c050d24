// The renderer's states change under StateLock; a streaming thread held while paused looks at
// them every few milliseconds. The pin keeps its connection under a lock of its own that no
// blocking call ever holds, so the graph can ask for the connection type at any time.
#include "media/movies/dshow_base.h"

#include <string.h>
#include <wchar.h>

#include <new>

namespace {

// Carries a renderer filter's dealings with its graph. The output pin upstream connects through
// ReceiveConnection, agrees an allocator, then pushes samples into the pin, which hands them to
// the filter's Receive; that applies a type change, waits out a pause and calls DoRenderSample.
// Stop and BeginFlush end such a wait by changing state that the waiting thread polls. Pin and
// filter share one reference count, kept by the filter. Seeking calls go the other way, to the
// connected pin. A derived class must set its pin before connections or samples can work.
const DWORD kPausedPollMs = 5;

// Copies at most size - 1 characters and ends the result with a zero, so a 40-character name going
// into 32 places keeps its first 31. A null source gives an empty string. The size counts
// characters, not bytes, and must be at least 1, or size - 1 would wrap.
void CopyName(WCHAR* dst, size_t size, const WCHAR* src) {
  size_t n = src ? wcslen(src) : 0;
  if (n >= size) n = size - 1;
  if (n) memcpy(dst, src, n * sizeof(WCHAR));
  dst[n] = 0;
}

// An enumerator over the items 0, 1, ... that a function gives.
template <typename Interface, typename Item>
class IndexEnumerator : public Interface {
 public:
  // Must return S_OK with an item the caller then owns, or anything else to mark the end of the
  // list.
  typedef HRESULT (*ItemAt)(RendererBase* filter, ULONG index, Item* item);
  IndexEnumerator(RendererBase* filter, ItemAt itemAt, const IID& iid, ULONG position = 0)
      : References(1), Filter(filter), At(itemAt), Iid(iid), Position(position) {
    // The enumerator can outlive the caller's own reference, and both item functions go back to
    // the filter on each step.
    Filter->AddRef();
  }
  virtual ~IndexEnumerator() { Filter->Release(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == Iid) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&References)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object may be gone by the time the value is
    // returned.
    const LONG left = InterlockedDecrement(&References);
    if (left == 0) delete this;
    return ULONG(left);
  }
  STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override {
    // The fetched count may be left out only when at most one item is asked for, since the return
    // code then tells it all.
    if (!items || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    // The position moves only past items really handed out. With one pin in the list, Next(3)
    // stores one item, sets fetched to 1 and returns S_FALSE; the next call fetches 0.
    while (n < count && At(Filter, Position, &items[n]) == S_OK) {
      ++n;
      ++Position;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Skipping has to make each item to learn whether it exists, so each is dropped again at once.
    // Skip(2) over a single pin drops that pin, leaves count at 1 and returns S_FALSE.
    Item item;
    while (count && At(Filter, Position, &item) == S_OK) {
      Drop(item);
      ++Position;
      --count;
    }
    return count ? S_FALSE : S_OK;
  }
  STDMETHODIMP Reset() override {
    Position = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override {
    // The copy starts at the current position, takes its own reference on the filter and then
    // moves independently.
    if (!out) return E_POINTER;
    *out = new (std::nothrow) IndexEnumerator(Filter, At, Iid, Position);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // The overloads undo what PinAt and TypeAt give out: a counted pin, or a type block in task
  // memory.
  static void Drop(IPin* pin) { pin->Release(); }
  static void Drop(AM_MEDIA_TYPE* type) { MediaTypeDelete(type); }

  LONG References;
  RendererBase* Filter;
  ItemAt At;
  IID Iid;
  ULONG Position;
};

// The list is the one input pin at index 0, or empty while no pin is set. The caller gets a
// reference of its own.
HRESULT PinAt(RendererBase* filter, ULONG index, IPin** pin) {
  if (index != 0 || !filter->InputPin()) return S_FALSE;
  *pin = filter->InputPin();
  (*pin)->AddRef();
  return S_OK;
}

// Asks the filter for its own type, then hands out a heap copy. Since the local one is cleared
// afterwards, a GetMediaType override must fill it with a format block from task memory and a
// counted pUnk, not with borrowed pointers. Failing to allocate looks like the end of the list.
HRESULT TypeAt(RendererBase* filter, ULONG index, AM_MEDIA_TYPE** type) {
  AM_MEDIA_TYPE listed;
  memset(&listed, 0, sizeof listed);
  // GetMediaType takes an int, so an index past its largest value would turn negative in the cast.
  if (index > 0x7FFFFFFF || filter->GetMediaType(int(index), &listed) != S_OK) return S_FALSE;
  *type = MediaTypeNew(&listed);
  MediaTypeClear(&listed);
  return *type ? S_OK : S_FALSE;
}

typedef IndexEnumerator<IEnumPins, IPin*> PinEnumerator;
typedef IndexEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE*> TypeEnumerator;

}  // namespace

// ---- media types

HRESULT MediaTypeCopy(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  *dst = *src;
  // The struct assignment copied the source's pointer. It is dropped before anything can fail, so
  // the two types never both own one block. What dst held before is overwritten and not freed:
  // pass an empty or uninitialised one.
  dst->pbFormat = nullptr;
  dst->cbFormat = 0;
  if (src->cbFormat && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      // The source's pUnk has not been counted yet, so it must not stay in dst, where a later
      // clear would release it. After a failure dst owns nothing.
      dst->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    dst->cbFormat = src->cbFormat;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

// Frees what the type owns and nulls those fields, so a second clear does no harm. The GUIDs and
// the other fields keep their values.
void MediaTypeClear(AM_MEDIA_TYPE* type) {
  if (type->pbFormat) CoTaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  type->pUnk = nullptr;
}

AM_MEDIA_TYPE* MediaTypeNew(const AM_MEDIA_TYPE* src) {
  AM_MEDIA_TYPE* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  // A failed copy leaves nothing owned inside, so freeing the bare block is enough.
  if (type && MediaTypeCopy(type, src) != S_OK) {
    CoTaskMemFree(type);
    type = nullptr;
  }
  return type;
}

void MediaTypeDelete(AM_MEDIA_TYPE* type) {
  if (!type) return;
  MediaTypeClear(type);
  CoTaskMemFree(type);
}

// ---- the input pin

RendererInputPin::RendererInputPin(RendererBase* filter, const WCHAR* name)
    : Filter(filter), Connected(nullptr), Allocator(nullptr), SegmentStart(0), SegmentStop(0) {
  CopyName(Name, sizeof Name / sizeof Name[0], name);
  InitializeCriticalSection(&Lock);
  // A zeroed type owns nothing, which lets the first connection, or the destructor, clear it like
  // any other.
  memset(&Type, 0, sizeof Type);
}

RendererInputPin::~RendererInputPin() {
  if (Connected) Connected->Release();
  if (Allocator) Allocator->Release();
  MediaTypeClear(&Type);
  DeleteCriticalSection(&Lock);
}

STDMETHODIMP RendererInputPin::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // Both bases derive from IUnknown. Answering IUnknown by way of IPin each time gives callers one
  // stable pointer to compare for identity.
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *out = static_cast<IPin*>(this);
  } else if (riid == IID_IMemInputPin) {
    *out = static_cast<IMemInputPin*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The pin has no count of its own: a reference to it holds the whole filter, whose destructor
// deletes the pin.
STDMETHODIMP_(ULONG) RendererInputPin::AddRef() { return Filter->AddRef(); }
STDMETHODIMP_(ULONG) RendererInputPin::Release() { return Filter->Release(); }

STDMETHODIMP RendererInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an input pin is connected to, by the output pin
}

STDMETHODIMP RendererInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  if (!Filter->IsStopped()) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION direction;
  // Only an output pin may connect here; a failing QueryDirection counts as the wrong direction.
  if (FAILED(connector->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
    return VFW_E_INVALID_DIRECTION;
  if (Filter->CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  EnterCriticalSection(&Lock);
  HRESULT hr = S_OK;
  if (Connected) {
    hr = VFW_E_ALREADY_CONNECTED;
  } else {
    // The copy is made before the stored type is touched, so running out of memory leaves the pin
    // unconnected and its old type whole.
    AM_MEDIA_TYPE copy;
    hr = MediaTypeCopy(&copy, type);
    if (hr == S_OK) {
      MediaTypeClear(&Type);
      Type = copy;
      Connected = connector;
      Connected->AddRef();
    }
  }
  LeaveCriticalSection(&Lock);
  // Called after Lock is let go, so slow work in an override does not hold up threads asking for
  // the connection.
  if (hr == S_OK) Filter->SetMediaType(type);
  return hr;
}

STDMETHODIMP RendererInputPin::Disconnect() {
  if (!Filter->IsStopped()) return VFW_E_NOT_STOPPED;
  EnterCriticalSection(&Lock);
  // Pointers are taken out under Lock and released after it, as a final Release can run another
  // object's destructor.
  IPin* peer = Connected;
  IMemAllocator* allocator = Allocator;
  Connected = nullptr;
  Allocator = nullptr;
  MediaTypeClear(&Type);
  // MediaTypeClear leaves the GUIDs in place; zeroing removes the rest of the old connection's
  // type.
  memset(&Type, 0, sizeof Type);
  LeaveCriticalSection(&Lock);
  if (allocator) allocator->Release();
  if (!peer) return S_FALSE;
  peer->Release();
  return S_OK;
}

IPin* RendererInputPin::Peer() {
  EnterCriticalSection(&Lock);
  IPin* peer = Connected;
  // The reference is taken while Lock is held. Taken later, Disconnect on another thread could
  // release the last one in between.
  if (peer) peer->AddRef();
  LeaveCriticalSection(&Lock);
  return peer;
}

bool RendererInputPin::IsConnected() {
  EnterCriticalSection(&Lock);
  const bool connected = Connected != nullptr;
  LeaveCriticalSection(&Lock);
  return connected;
}

STDMETHODIMP RendererInputPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = Peer();
  return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP RendererInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  EnterCriticalSection(&Lock);
  HRESULT hr = VFW_E_NOT_CONNECTED;
  if (Connected) {
    // The caller gets its own format block and pUnk reference and must free them.
    hr = MediaTypeCopy(type, &Type);
  } else {
    // A caller that clears the type without looking at the result then finds nothing to free.
    memset(type, 0, sizeof *type);
  }
  LeaveCriticalSection(&Lock);
  return hr;
}

void RendererInputPin::ChangeType(const AM_MEDIA_TYPE* type) {
  AM_MEDIA_TYPE copy;
  // Copied before locking, so when memory runs out the previous type simply stays.
  if (MediaTypeCopy(&copy, type) != S_OK) return;
  EnterCriticalSection(&Lock);
  MediaTypeClear(&Type);
  Type = copy;
  LeaveCriticalSection(&Lock);
}

STDMETHODIMP RendererInputPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = Filter;
  // This reference passes to the caller, who must release pFilter.
  Filter->AddRef();
  info->dir = PINDIR_INPUT;
  CopyName(info->achName, MAX_PIN_NAME, Name);
  return S_OK;
}

STDMETHODIMP RendererInputPin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = PINDIR_INPUT;
  return S_OK;
}

STDMETHODIMP RendererInputPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  // Room for the terminating zero is included: a two-letter name takes (2 + 1) * 2 = 6 bytes. The
  // caller frees the block with CoTaskMemFree.
  const size_t bytes = (wcslen(Name) + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  memcpy(*id, Name, bytes);
  return S_OK;
}

STDMETHODIMP RendererInputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return Filter->CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP RendererInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new (std::nothrow) TypeEnumerator(Filter, TypeAt, IID_IEnumMediaTypes);
  return *types ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP RendererInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP RendererInputPin::EndOfStream() { return Filter->EndOfStream(); }

STDMETHODIMP RendererInputPin::BeginFlush() {
  Filter->BeginFlush();
  return S_OK;
}

STDMETHODIMP RendererInputPin::EndFlush() {
  Filter->EndFlush();
  return S_OK;
}

STDMETHODIMP RendererInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double) {
  // Both ends change under one hold of Lock, so Segment cannot return a start from one segment
  // with the stop of another. The rate is not kept.
  EnterCriticalSection(&Lock);
  SegmentStart = start;
  SegmentStop = stop;
  LeaveCriticalSection(&Lock);
  return S_OK;
}

void RendererInputPin::Segment(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  EnterCriticalSection(&Lock);
  *start = SegmentStart;
  *stop = SegmentStop;
  LeaveCriticalSection(&Lock);
}

// The platform's memory allocator, made on first request.
STDMETHODIMP RendererInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  EnterCriticalSection(&Lock);
  HRESULT hr = S_OK;
  // An allocator set earlier, here or by NotifyAllocator, is handed out again with a new reference
  // instead of being replaced.
  if (!Allocator)
    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(&Allocator));
  *allocator = Allocator;
  if (Allocator) Allocator->AddRef();
  LeaveCriticalSection(&Lock);
  return SUCCEEDED(hr) && *allocator ? S_OK : VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP RendererInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  // Counted before the old one is released: when the same allocator is passed again, the reverse
  // order could destroy it.
  allocator->AddRef();
  EnterCriticalSection(&Lock);
  IMemAllocator* old = Allocator;
  Allocator = allocator;
  LeaveCriticalSection(&Lock);
  if (old) old->Release();
  return S_OK;
}

STDMETHODIMP RendererInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP RendererInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  return Filter->Receive(sample);
}

STDMETHODIMP RendererInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed) return E_POINTER;
  HRESULT hr = S_OK;
  // Ends at the first result other than S_OK, and processed counts only the samples before it. If
  // the second of three returns S_FALSE, processed is 1 and S_FALSE is returned. A count of zero
  // gives S_OK.
  for (*processed = 0; *processed < count; ++*processed) {
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
  }
  return hr;
}

STDMETHODIMP RendererInputPin::ReceiveCanBlock() { return S_FALSE; }

// ---- the filter

RendererBase::RendererBase(const CLSID& classId)
    : References(1), ClassId(classId), CurrentState(State_Stopped), Flushing(0), Clock(nullptr),
      Graph(nullptr), Pin(nullptr) {
  Name[0] = 0;
  InitializeCriticalSection(&StateLock);
}

RendererBase::~RendererBase() {
  delete Pin;
  if (Clock) Clock->Release();
  DeleteCriticalSection(&StateLock);
}

// Takes a pin made with new, since the destructor deletes it. Call it once: a pin already set is
// not freed here.
void RendererBase::SetPin(RendererInputPin* pin) { Pin = pin; }

STDMETHODIMP RendererBase::QueryInterface(REFIID riid, void** out) {
  return NonDelegatingQueryInterface(riid, out);
}

// QueryInterface comes straight here, so a derived filter offers more interfaces by overriding
// this one method and passing the rest on.
HRESULT RendererBase::NonDelegatingQueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter ||
      riid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
  } else if (riid == IID_IMediaSeeking) {
    *out = static_cast<IMediaSeeking*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) RendererBase::AddRef() { return ULONG(InterlockedIncrement(&References)); }

STDMETHODIMP_(ULONG) RendererBase::Release() {
  const LONG left = InterlockedDecrement(&References);
  if (left == 0) delete this;
  return ULONG(left);
}

STDMETHODIMP RendererBase::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId;
  return S_OK;
}

STDMETHODIMP RendererBase::Stop() {
  EnterCriticalSection(&StateLock);
  // The state changes before Inactive is called, so a thread held in WaitUntilRunning gives up at
  // its next look.
  CurrentState = State_Stopped;
  LeaveCriticalSection(&StateLock);
  if (Pin) Pin->Inactive();
  return S_OK;
}

STDMETHODIMP RendererBase::Pause() {
  EnterCriticalSection(&StateLock);
  CurrentState = State_Paused;
  LeaveCriticalSection(&StateLock);
  return S_OK;
}

// The start time is dropped; a derived class that times samples against the clock has to override
// this to learn it.
STDMETHODIMP RendererBase::Run(REFERENCE_TIME) {
  EnterCriticalSection(&StateLock);
  CurrentState = State_Running;
  LeaveCriticalSection(&StateLock);
  return S_OK;
}

// Every state is complete at once: a paused renderer does not wait for a first sample.
STDMETHODIMP RendererBase::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = CurrentState;
  return S_OK;
}

STDMETHODIMP RendererBase::SetSyncSource(IReferenceClock* clock) {
  // Same order as in NotifyAllocator: count the new clock, swap, then release the old one, so
  // setting the same clock twice is harmless.
  if (clock) clock->AddRef();
  EnterCriticalSection(&StateLock);
  IReferenceClock* old = Clock;
  Clock = clock;
  LeaveCriticalSection(&StateLock);
  if (old) old->Release();
  return S_OK;
}

STDMETHODIMP RendererBase::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  EnterCriticalSection(&StateLock);
  *clock = Clock;
  if (Clock) Clock->AddRef();
  LeaveCriticalSection(&StateLock);
  return S_OK;
}

STDMETHODIMP RendererBase::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = new (std::nothrow) PinEnumerator(this, PinAt, IID_IEnumPins);
  return *pins ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP RendererBase::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  LPWSTR name = nullptr;
  // A pin's id is its name. QueryId returns a task-memory copy, which is freed as soon as it has
  // been compared.
  if (!Pin || Pin->QueryId(&name) != S_OK) return VFW_E_NOT_FOUND;
  const bool same = wcscmp(name, id) == 0;
  CoTaskMemFree(name);
  if (!same) return VFW_E_NOT_FOUND;
  *pin = Pin;
  Pin->AddRef();
  return S_OK;
}

STDMETHODIMP RendererBase::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  CopyName(info->achName, MAX_FILTER_NAME, Name);
  info->pGraph = Graph;
  // The caller receives a counted graph pointer even though the filter holds an uncounted one.
  if (Graph) Graph->AddRef();
  return S_OK;
}

STDMETHODIMP RendererBase::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  Graph = graph;
  // On leaving the graph the name is emptied too, as CopyName turns null into an empty string.
  CopyName(Name, sizeof Name / sizeof Name[0], graph ? name : nullptr);
  return S_OK;
}

STDMETHODIMP RendererBase::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// Looks up the connected pin's seeking interface afresh for each call and passes the call's own
// result back. With no connection the answer is VFW_E_NOT_CONNECTED; a peer that offers no
// IMediaSeeking gives E_NOTIMPL.
template <typename F>
HRESULT RendererBase::Upstream(F call) {
  IPin* peer = Pin ? Pin->Peer() : nullptr;
  if (!peer) return VFW_E_NOT_CONNECTED;
  IMediaSeeking* seeking = nullptr;
  HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  // The interface just obtained carries its own reference, so the pin's can go before the call is
  // made.
  peer->Release();
  if (FAILED(hr) || !seeking) return E_NOTIMPL;
  hr = call(seeking);
  seeking->Release();
  return hr;
}

STDMETHODIMP RendererBase::GetCapabilities(DWORD* c) {
  // Capturing by reference is sound here and in the methods below, because Upstream runs the
  // lambda before it returns.
  return Upstream([&](IMediaSeeking* s) { return s->GetCapabilities(c); });
}
STDMETHODIMP RendererBase::CheckCapabilities(DWORD* c) {
  return Upstream([&](IMediaSeeking* s) { return s->CheckCapabilities(c); });
}
STDMETHODIMP RendererBase::IsFormatSupported(const GUID* f) {
  return Upstream([&](IMediaSeeking* s) { return s->IsFormatSupported(f); });
}
STDMETHODIMP RendererBase::QueryPreferredFormat(GUID* f) {
  return Upstream([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); });
}
STDMETHODIMP RendererBase::GetTimeFormat(GUID* f) {
  return Upstream([&](IMediaSeeking* s) { return s->GetTimeFormat(f); });
}
STDMETHODIMP RendererBase::IsUsingTimeFormat(const GUID* f) {
  return Upstream([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); });
}
STDMETHODIMP RendererBase::SetTimeFormat(const GUID* f) {
  return Upstream([&](IMediaSeeking* s) { return s->SetTimeFormat(f); });
}
STDMETHODIMP RendererBase::GetDuration(LONGLONG* d) {
  return Upstream([&](IMediaSeeking* s) { return s->GetDuration(d); });
}
STDMETHODIMP RendererBase::GetStopPosition(LONGLONG* p) {
  return Upstream([&](IMediaSeeking* s) { return s->GetStopPosition(p); });
}
STDMETHODIMP RendererBase::GetCurrentPosition(LONGLONG* p) {
  return Upstream([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); });
}
STDMETHODIMP RendererBase::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                             LONGLONG source, const GUID* sourceFormat) {
  return Upstream([&](IMediaSeeking* s) {
    return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
  });
}
STDMETHODIMP RendererBase::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags) {
  return Upstream(
      [&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}
STDMETHODIMP RendererBase::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return Upstream([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}
STDMETHODIMP RendererBase::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return Upstream([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}
STDMETHODIMP RendererBase::SetRate(double rate) {
  return Upstream([&](IMediaSeeking* s) { return s->SetRate(rate); });
}
STDMETHODIMP RendererBase::GetRate(double* rate) {
  return Upstream([&](IMediaSeeking* s) { return s->GetRate(rate); });
}
STDMETHODIMP RendererBase::GetPreroll(LONGLONG* preroll) {
  return Upstream([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

HRESULT RendererBase::SetMediaType(const AM_MEDIA_TYPE*) { return S_OK; }

// By default no types are listed, so EnumMediaTypes yields an enumerator that ends at once.
HRESULT RendererBase::GetMediaType(int, AM_MEDIA_TYPE*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT RendererBase::EndOfStream() {
  if (Flushing || CurrentState != State_Running || !Graph) return S_OK;
  IMediaEventSink* sink = nullptr;
  if (SUCCEEDED(Graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
    // The event carries the filter as an IBaseFilter pointer; the cast matters because the class
    // has two interface bases.
    sink->Notify(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(this)));
    sink->Release();
  }
  return S_OK;
}

bool RendererBase::IsStopped() { return CurrentState == State_Stopped; }

void RendererBase::BeginFlush() {
  // The flag goes up before Inactive, so samples that arrive meanwhile are already turned away by
  // Receive.
  InterlockedExchange(&Flushing, 1);
  if (Pin) Pin->Inactive();
}

void RendererBase::EndFlush() { InterlockedExchange(&Flushing, 0); }

bool RendererBase::WaitUntilRunning() {
  for (;;) {
    EnterCriticalSection(&StateLock);
    const FILTER_STATE state = CurrentState;
    LeaveCriticalSection(&StateLock);
    // Tested before the running state, so a flush also turns back a sample while the graph runs.
    if (Flushing || state == State_Stopped) return false;
    if (state == State_Running) return true;
    // StateLock is free during the sleep, otherwise Run and Stop could not change the state being
    // waited for.
    Sleep(kPausedPollMs);
  }
}

HRESULT RendererBase::Receive(IMediaSample* sample) {
  if (!Pin || !Pin->IsConnected()) return VFW_E_NOT_CONNECTED;
  // S_FALSE tells the upstream pin to send no more for now, without reporting an error.
  if (Flushing) return S_FALSE;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // A sample may carry a new type for itself and those that follow.
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK && type) {
    // Kept in a local because the type is deleted before the result is needed. A refused type
    // changes neither the pin nor the filter, and its sample is not rendered.
    const bool accepted = CheckMediaType(type) == S_OK;
    if (accepted) {
      // Pin and renderer both learn the new type before the wait, so DoRenderSample meets this
      // sample with its own type in force.
      Pin->ChangeType(type);
      SetMediaType(type);
    }
    MediaTypeDelete(type);
    if (!accepted) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // A stop or flush during a pause discards the held sample.
  if (!WaitUntilRunning()) return S_FALSE;
  return DoRenderSample(sample);
}
