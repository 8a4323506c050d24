// The filter meets the streaming thread through the sample hand-off: DoRenderSample waits
// there until the reader asks, EndOfStream ends it, Run starts it over (so that the end of an
// earlier run does not end the new one), and a stop or flush frees a waiting streaming thread.
#include "media/movies/dshow_reader_filter.h"

#include <string.h>

#include <new>

#include "media/movies/dshow_base.h"
#include "media/movies/sample_handoff.h"

// Ends a decoding graph and turns the samples pushed into it into ones the reader pulls.
// AddMediaType fills the list that CheckMediaType compares against, so it has to be called before
// the graph connects the pin. After that, DoRenderSample puts samples into Handoff on the
// streaming side and GetNextSample takes them out on the reader's side; the filter owns Handoff
// and its pin works on the same one. StreamProbeFilter shares none of this: it accepts connections
// and ignores samples. Create builds either filter in two steps, constructor then Init.
const CLSID CLSID_MediaReaderFilter = {
    0xFC538FE9, 0xA8CF, 0x4AA1, {0xA1, 0x87, 0xE1, 0xEE, 0x25, 0xF8, 0x5F, 0x02}};
const IID IID_IMediaReaderSamples = {
    0x924B9211, 0x1D68, 0x499C, {0xB3, 0x8F, 0x41, 0xA8, 0x7A, 0x5A, 0x18, 0xC7}};

namespace {

const int kTypeListStep = 10;

// Gives back the reference DoRenderSample took; Handoff calls it through the pointer stored as the
// sample's owner.
void ReleaseSample(void* owner) { static_cast<IMediaSample*>(owner)->Release(); }

class MediaReaderFilter;

class MediaReaderPin : public RendererInputPin {
 public:
  MediaReaderPin(RendererBase* filter, SampleHandoff* handoff)
      : RendererInputPin(filter, L"Input"), Handoff(handoff) {}
  // A stop or flush gives back the held sample and frees a waiting streaming thread.
  void Inactive() override { HandoffReleaseAll(Handoff); }
  // The streaming thread waits inside Receive until the reader asks.
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

 private:
  SampleHandoff* Handoff;
};

class MediaReaderFilter : public RendererBase, public IMediaReaderSamples {
 public:
  MediaReaderFilter()
      : RendererBase(CLSID_MediaReaderFilter), Types(nullptr), TypeCount(0), TypeRoom(0) {
    // Zeroed so that the destructor can tell from a null Lock that HandoffInit never set it up.
    memset(&Handoff, 0, sizeof Handoff);
  }
  // On false the object is still whole enough to be destroyed, which Create does by releasing it.
  bool Init() {
    if (!HandoffInit(&Handoff, ReleaseSample)) return false;
    MediaReaderPin* pin = new (std::nothrow) MediaReaderPin(this, &Handoff);
    if (!pin) return false;
    SetPin(pin);
    return true;
  }
  ~MediaReaderFilter() override {
    for (int i = 0; i < TypeCount; ++i) MediaTypeClear(&Types[i]);
    CoTaskMemFree(Types);
    if (Handoff.Lock) HandoffClose(&Handoff);
  }

  // IUnknown of both parts
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    return NonDelegatingQueryInterface(riid, out);
  }
  // Both bases bring in IUnknown, so these overrides send either interface pointer to the one
  // count in RendererBase.
  STDMETHODIMP_(ULONG) AddRef() override { return RendererBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return RendererBase::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** out) override {
    if (out && riid == IID_IMediaReaderSamples) {
      *out = static_cast<IMediaReaderSamples*>(this);
      AddRef();
      return S_OK;
    }
    return RendererBase::NonDelegatingQueryInterface(riid, out);
  }

  // The renderer
  HRESULT EndOfStream() override {
    HandoffEndOfStream(&Handoff);
    return RendererBase::EndOfStream();
  }
  HRESULT SetMediaType(const AM_MEDIA_TYPE*) override {
    // The type itself is not kept: the mark makes a later GetNextSample report the change, and the
    // reader then asks GetConnectedMediaType for it.
    HandoffFormatChange(&Handoff);
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    // A sample without readable data still goes through, with null data and length 0.
    if (FAILED(sample->GetPointer(&data))) data = nullptr;
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop))) start = stop = 0;
    const long length = data ? sample->GetActualDataLength() : 0;
    // The reference must be taken before the hand-off, since the reader goes on using the data
    // after this call has returned to the streaming thread.
    sample->AddRef();
    HandoffDeliver(&Handoff, HandoffSample{sample, data, u32(length > 0 ? length : 0), start, stop});
    return S_OK;
  }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
    for (int i = 0; i < TypeCount; ++i) {
      const AM_MEDIA_TYPE& t = Types[i];
      if (t.majortype != type->majortype || t.subtype != type->subtype ||
          t.formattype != type->formattype)
        continue;
      // An entry without a format block accepts any block once the three GUIDs match; one with a
      // block needs the same size and bytes. With an 88-byte block listed, an offer of 88 equal
      // bytes passes and one differing in a single byte goes on to the next entry.
      if (t.cbFormat == 0) return S_OK;
      if (t.cbFormat == type->cbFormat && type->pbFormat &&
          memcmp(t.pbFormat, type->pbFormat, t.cbFormat) == 0)
        return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type) override {
    if (index < 0) return E_INVALIDARG;
    if (index >= TypeCount) return VFW_S_NO_MORE_ITEMS;
    return MediaTypeCopy(type, &Types[index]);
  }
  // Running again starts the hand-off over.
  STDMETHODIMP Run(REFERENCE_TIME start) override {
    // Comes before the base's Run, so that samples of the new run do not meet the ended state of
    // the last one.
    HandoffRestart(&Handoff);
    return RendererBase::Run(start);
  }

  // IMediaReaderSamples
  STDMETHODIMP AddMediaType(const AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    if (TypeCount == TypeRoom) {
      const size_t room = size_t(TypeRoom) + kTypeListStep;
      AM_MEDIA_TYPE* grown = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(room * sizeof(AM_MEDIA_TYPE)));
      if (!grown) return E_OUTOFMEMORY;
      // The entries move bitwise and their format blocks now belong to the new array, so the old
      // array is freed without MediaTypeClear. Room grows 0, 10, 20 and so on.
      if (TypeCount) memcpy(grown, Types, size_t(TypeCount) * sizeof(AM_MEDIA_TYPE));
      CoTaskMemFree(Types);
      Types = grown;
      TypeRoom = int(room);
    }
    const HRESULT hr = MediaTypeCopy(&Types[TypeCount], type);
    // Counted only after a full copy, so a failed one is neither matched nor cleared by the
    // destructor.
    if (hr == S_OK) ++TypeCount;
    return hr;
  }
  STDMETHODIMP GetConnectedMediaType(AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    const HRESULT hr = InputPin()->ConnectionMediaType(type);
    HandoffClearFormatChange(&Handoff);
    return hr;
  }
  STDMETHODIMP GetNextSample(const BYTE** data, LONG* length, BOOL* formatChanged,
                             REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (!data || !length || !formatChanged || !start || !stop) return E_POINTER;
    // The wait looks at GraphAborted at the poll interval and ends at the sample limit; either way
    // the caller gets S_FALSE, as at the end of the stream.
    const HandoffWatch watch = {this, GraphAborted, kMediaReaderPollMs, kMediaReaderSampleLimitMs};
    HandoffSample sample;
    bool changed = false;
    const bool got = HandoffNext(&Handoff, &watch, &sample, &changed);
    REFERENCE_TIME segmentStart = 0, segmentStop = 0;
    // Sample times count from the segment's start, so it is added back: a sample at 400000 in a
    // segment starting at 10000000 is returned as 10400000.
    InputPin()->Segment(&segmentStart, &segmentStop);
    *data = got ? sample.Data : nullptr;
    *length = got ? LONG(sample.Length) : 0;
    *formatChanged = got && changed;
    *start = got ? sample.Start + segmentStart : 0;
    *stop = got ? sample.Stop + segmentStart : 0;
    return got ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetSegment(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (!start || !stop) return E_POINTER;
    InputPin()->Segment(start, stop);
    return S_OK;
  }
  STDMETHODIMP SetStopping(BOOL stopping) override {
    HandoffSetStopping(&Handoff, stopping != FALSE);
    return S_OK;
  }

 private:
  // An abort reported to the graph ends the wait for a sample.
  static bool GraphAborted(void* context) {
    MediaReaderFilter* self = static_cast<MediaReaderFilter*>(context);
    IFilterGraph* graph = self->JoinedGraph();
    IMediaEvent* events = nullptr;
    if (!graph || FAILED(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events))) ||
        !events)
      return false;
    bool aborted = false;
    long code;
    LONG_PTR first, second;
    // A timeout of 0 takes only what is queued already. The loop empties the queue even after an
    // abort is found, and events taken here are not seen by later GetEvent calls.
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
      events->FreeEventParams(code, first, second);
      aborted = aborted || code == EC_ERRORABORT || code == EC_USERABORT ||
                code == EC_STREAM_ERROR_STOPPED || code == EC_ERRORABORTEX;
    }
    events->Release();
    return aborted;
  }

  SampleHandoff Handoff;
  AM_MEDIA_TYPE* Types;
  int TypeCount, TypeRoom;
};

// CLSID_NULL: the probe is never registered nor saved with a graph.
class StreamProbeFilter : public RendererBase {
 public:
  StreamProbeFilter() : RendererBase(CLSID_NULL) {}
  bool Init() {
    RendererInputPin* pin = new (std::nothrow) RendererInputPin(this, L"Input");
    if (!pin) return false;
    SetPin(pin);
    return true;
  }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
    // Refusing the byte stream is what keeps the probe from being joined straight to a file
    // source's raw output.
    return type->majortype == MEDIATYPE_Stream ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
  }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

template <typename Filter>
IBaseFilter* Create() {
  Filter* filter = new (std::nothrow) Filter;
  if (filter && !filter->Init()) {
    // Drops the only reference, which destroys the half-built filter along with whatever Init had
    // made.
    filter->Release();
    return nullptr;
  }
  return filter;
}

}  // namespace

IBaseFilter* StreamProbeFilterCreate() { return Create<StreamProbeFilter>(); }

IBaseFilter* MediaReaderFilterCreate() { return Create<MediaReaderFilter>(); }
