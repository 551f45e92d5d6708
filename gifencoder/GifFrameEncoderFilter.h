// "Norvane GIF Frame Encoder": a transform filter that turns each RGB32
// video frame into one complete single-image GIF file, an output sample of
// MEDIASUBTYPE_GifFrame with the input's times, so that it connects straight
// to the animated GIF mux. The first frame of each run is the whole
// picture; later frames hold what changed (CGifFrameEncoder).
#pragma once

#include <atomic>

#include "gifencoder/GifFrameEncoder.h"
#include "animux/GifFrameEncoderInterfaces.h"
#include "platform/dshow/base/NestedInterface.h"
#include "platform/dshow/base/SpecifyPropertyPages.h"
#include "platform/dshow/base/TransformFilter.h"
#include "support/VideoInputFormat.h"

class CGifFrameEncoderFilter : public CTransformFilter {
 public:
  // The class factory's creation function: E_OUTOFMEMORY in *result and
  // null when the filter cannot be allocated.
  static CUnknown *CALLBACK CreateInstance(IUnknown *outer, HRESULT *result);

  // IGifFrameEncoderSettings and ISpecifyPropertyPages, then the filter's interfaces.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // MEDIATYPE_Video / MEDIASUBTYPE_RGB32 with a FORMAT_VideoInfo or
  // FORMAT_VideoInfo2 block of 32 bits a pixel, bottom-up or top-down. Once
  // the input is connected (a dynamic change: QueryAccept, or a type that a
  // sample carries), only pictures no wider and no taller than the
  // connection's.
  HRESULT CheckInputType(const CMediaType *input) override;
  // An acceptable input, and GIF frames out.
  HRESULT CheckTransform(const CMediaType *input, const CMediaType *output) override;
  // GIF frames of the input's size and frame rate.
  HRESULT GetMediaType(int position, CMediaType *type) override;
  // One buffer that holds the largest GIF file of a frame of the input's
  // size.
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
  // Encodes in's frame into out's buffer, a sync point only where the
  // frame is written whole (the first of a run, after a discontinuity or a
  // change of size); a sample that is shorter than its frame fails the
  // stream.
  HRESULT Transform(IMediaSample *in, IMediaSample *out) override;
  // Every run starts with a whole picture of the connected format, as the
  // mux starts a new stream.
  HRESULT StartStreaming() override;

 private:
  class CSettings : public CNestedInterface<IGifFrameEncoderSettings> {
   public:
    explicit CSettings(CGifFrameEncoderFilter *filter);
    HRESULT STDMETHODCALLTYPE SetQuality(LONG percent) override;
    HRESULT STDMETHODCALLTYPE GetQuality(LONG *percent) override;

   private:
    CGifFrameEncoderFilter *const filter_;
  };

  explicit CGifFrameEncoderFilter(IUnknown *outer);

  // The picture of the input pin's connection type; false when the pin is
  // not connected.
  bool ConnectedFormat(VideoInputFormat *format);

  // Applies a format change a sample carries: out gets the GIF frame type
  // of the new size.
  HRESULT TakeFormatChange(IMediaSample *in, IMediaSample *out);

  // Set by the host from any thread, read by the streaming thread before
  // each frame.
  std::atomic<LONG> quality_;
  // The picture the samples hold: the connection's from StartStreaming on,
  // then what format changes carry. The streaming thread's alone while the
  // filter runs; the connection calls read the pin's type instead.
  VideoInputFormat streamFormat_;
  CGifFrameEncoder encoder_;
  CSettings settings_;
  CSpecifyPropertyPages pages_;
};
