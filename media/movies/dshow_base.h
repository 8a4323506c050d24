// A small base layer for a DirectShow renderer filter: the filter's states, one input pin with
// its allocator and media-type enumeration, seeking passed through to the upstream pin, and
// media-type copies. It carries what a filter graph needs of a renderer and no more.
//
// A renderer derived from it accepts types with CheckMediaType, is told of the connection type
// by SetMediaType, lists its types through GetMediaType and gets each sample in DoRenderSample
// on the streaming thread while the graph runs. While the graph is paused, a received sample
// is held until the graph runs, stops or flushes; the paused state is complete at once (no
// sample is needed first), so a graph with no clock and a reader that pulls samples one at a
// time cannot deadlock at a pause.
//
// No method lets a C++ exception out: they call nothing that throws.
#ifndef MEDIA_MOVIES_DSHOW_BASE_H
#define MEDIA_MOVIES_DSHOW_BASE_H

#include <windows.h>
#include <dshow.h>

// Copies of media types; the format block lives in task memory.
HRESULT MediaTypeCopy(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
void MediaTypeClear(AM_MEDIA_TYPE* type);
AM_MEDIA_TYPE* MediaTypeNew(const AM_MEDIA_TYPE* src);  // null without memory
void MediaTypeDelete(AM_MEDIA_TYPE* type);

class RendererBase;

class RendererInputPin : public IPin, public IMemInputPin {
 public:
  RendererInputPin(RendererBase* filter, const WCHAR* name);
  virtual ~RendererInputPin();

  // IUnknown: the pin lives as long as its filter.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPin
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

  // The filter stops.
  virtual void Inactive() {}
  // The connected output pin with a reference, or null.
  IPin* Peer();
  bool IsConnected();
  void Segment(REFERENCE_TIME* start, REFERENCE_TIME* stop);
  // A new type for the samples that follow (a format change in the stream).
  void ChangeType(const AM_MEDIA_TYPE* type);

 protected:
  RendererBase* Filter;
  WCHAR Name[32];
  CRITICAL_SECTION Lock;  // the connection, its type, the allocator and the segment
  IPin* Connected;
  AM_MEDIA_TYPE Type;
  IMemAllocator* Allocator;
  REFERENCE_TIME SegmentStart, SegmentStop;
};

class RendererBase : public IBaseFilter, public IMediaSeeking {
 public:
  explicit RendererBase(const CLSID& classId);
  virtual ~RendererBase();
  // The filter owns its pin.
  void SetPin(RendererInputPin* pin);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** out);

  // IPersist, IMediaFilter, IBaseFilter
  STDMETHODIMP GetClassID(CLSID* classId) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  // IMediaSeeking, passed through to the upstream pin
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                            DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  // What the renderer does.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  // Tells the graph the stream is complete.
  virtual HRESULT EndOfStream();
  // The index-th type the renderer accepts; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type);

  // From the pin.
  HRESULT Receive(IMediaSample* sample);
  void BeginFlush();
  void EndFlush();
  bool IsStopped();
  IFilterGraph* JoinedGraph() { return Graph; }
  RendererInputPin* InputPin() { return Pin; }

 private:
  template <typename F>
  HRESULT Upstream(F call);
  // Waits while paused; true when the graph runs (false: stopped or flushing).
  bool WaitUntilRunning();

  LONG References;
  CLSID ClassId;
  CRITICAL_SECTION StateLock;
  volatile FILTER_STATE CurrentState;
  volatile LONG Flushing;
  IReferenceClock* Clock;
  IFilterGraph* Graph;  // not referenced: the graph owns its filters
  WCHAR Name[128];
  RendererInputPin* Pin;
};

#endif
