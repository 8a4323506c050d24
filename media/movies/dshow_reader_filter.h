// MediaReaderFilter ("Media Reader"): a renderer that hands each decoded sample to the reader
// instead of showing or playing it, one at a time and only when the reader asks, through its
// IMediaReaderSamples interface. The reader lists the media types it accepts before the
// graph connects the filter.
#ifndef MEDIA_MOVIES_DSHOW_READER_FILTER_H
#define MEDIA_MOVIES_DSHOW_READER_FILTER_H

#include <windows.h>
#include <dshow.h>

extern const CLSID CLSID_MediaReaderFilter;  // FC538FE9-A8CF-4AA1-A187-E1EE25F85F02
extern const IID IID_IMediaReaderSamples;    // 924B9211-1D68-499C-B38F-41A87A5A18C7

struct IMediaReaderSamples : public IUnknown {
  // Accepts connections of this type (a type with a format block matches only itself).
  virtual HRESULT STDMETHODCALLTYPE AddMediaType(const AM_MEDIA_TYPE* type) = 0;
  // The connection's type (VFW_E_NOT_CONNECTED when there is none); a format change reported
  // before is taken as read.
  virtual HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  // Gives back the sample taken before and waits for the next: S_OK with it (its data valid
  // until the next call, its times on the stream's clock), S_FALSE at the end of the stream
  // with every output 0. *formatChanged tells that the sample is the first of a new type.
  virtual HRESULT STDMETHODCALLTYPE GetNextSample(const BYTE** data, LONG* length,
                                                  BOOL* formatChanged, REFERENCE_TIME* start,
                                                  REFERENCE_TIME* stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSegment(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  // While stopping, samples are dropped and a waiting streaming thread is let go.
  virtual HRESULT STDMETHODCALLTYPE SetStopping(BOOL stopping) = 0;
};

// A new filter (one reference); null without memory.
IBaseFilter* MediaReaderFilterCreate();

// A renderer that takes any connection but a byte stream and is never run: connected to a
// file's source, it makes the graph put the file's parser in (and connect one of its streams
// to it) at the cost of one direct connection. One reference; null without memory.
IBaseFilter* StreamProbeFilterCreate();

// The longest the reader waits for one sample, and how often it looks at the graph's events
// while it waits (a stream that aborts reads as ended).
constexpr DWORD kMediaReaderSampleLimitMs = 30000;
constexpr DWORD kMediaReaderPollMs = 100;

#endif
