// "Norvane GIF Frame Encoder": a transform filter that turns each RGB32
// video frame into one complete single-image GIF file, an output sample of
// MEDIASUBTYPE_GifFrame, so that it connects straight to the animated GIF
// mux. The first frame of each run is the whole picture; later frames hold
// what changed (CGifFrameEncoder). Each frame is held until the next one
// arrives and goes out lasting until that one's start (CFrameShowTimes), so
// that the mux's delays follow the video; frames are left out evenly
// above the frame-rate cap. Frames are scaled to the output size (area
// averaging) before they are encoded.
#pragma once

#include <atomic>
#include <vector>

#include "gifencoder/FrameScaler.h"
#include "gifencoder/FrameShowTimes.h"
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

  // IGifFrameEncoderSettings, IGifFrameEncoderSettings2,
  // IGifFrameEncoderSettings3 and ISpecifyPropertyPages, then the filter's
  // interfaces.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // MEDIATYPE_Video / MEDIASUBTYPE_RGB32 with a FORMAT_VideoInfo or
  // FORMAT_VideoInfo2 block of 32 bits a pixel, bottom-up or top-down,
  // whose GIF at the output size the filter can make (SetOutputSize). Once
  // the input is connected (a dynamic change: QueryAccept, or a type that a
  // sample carries), only pictures whose GIF is no wider and no taller than
  // the connection's; while the output is connected, none whose GIF is
  // larger than the picture its buffers were sized for.
  HRESULT CheckInputType(const CMediaType *input) override;
  // An acceptable input, and GIF frames out.
  HRESULT CheckTransform(const CMediaType *input, const CMediaType *output) override;
  // GIF frames of the output size (from the input's) and the input's
  // frame rate.
  HRESULT GetMediaType(int position, CMediaType *type) override;
  // One buffer that holds the largest GIF file of a frame of the output
  // size.
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
  // Encodes in's frame into out's buffer, a sync point only where the
  // frame is written whole (the first of a run, after a discontinuity or a
  // change of size); a sample that is shorter than its frame fails the
  // stream.
  HRESULT Transform(IMediaSample *in, IMediaSample *out) override;
  // Every run starts with a whole picture, of the format the samples had
  // last (a change they carried outlasts the run), as the mux starts a new
  // stream.
  HRESULT StartStreaming() override;
  // The frame held is dropped with the run.
  HRESULT StopStreaming() override;
  // The connection's picture becomes the samples' picture.
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType *type) override;
  // An output without a connection limits no input picture.
  HRESULT BreakConnect(PIN_DIRECTION direction) override;

  // A timed frame is held until the next one: then the held one goes out
  // lasting until the new one's start, or, when the new one would leave it
  // under the shortest delay or comes before the cap's next tick, the new
  // one is left out and the held one lasts over it (CFrameShowTimes). A gap
  // (a discontinuity, time going back) ends the held frame at its own stop.
  // A frame without times goes out at once.
  HRESULT Receive(IMediaSample *in) override;
  // The held frame goes out, to its own stop (or its start plus the
  // format's frame time), before the end of stream.
  HRESULT EndOfStream() override;
  // What went downstream during the flush was dropped there: the held
  // frame is dropped too and the next frame is written whole.
  HRESULT EndFlush() override;

  // What the encoder was given for the last frame it encoded: the settings
  // reach it from the next frame on.
  GifFrameSettings EncoderSettings();

 private:
  class CSettings : public CNestedInterface<IGifFrameEncoderSettings3> {
   public:
    explicit CSettings(CGifFrameEncoderFilter *filter);
    HRESULT STDMETHODCALLTYPE SetQuality(LONG percent) override;
    HRESULT STDMETHODCALLTYPE GetQuality(LONG *percent) override;
    HRESULT STDMETHODCALLTYPE SetSharedColorTable(int shared) override;
    HRESULT STDMETHODCALLTYPE GetSharedColorTable(int *shared) override;
    // The GIF's size is its output connection's type and the mux's screen:
    // it is set while the filter is stopped and its output unconnected
    // (VFW_E_NOT_STOPPED, VFW_E_ALREADY_CONNECTED otherwise, the size
    // unchanged), and holds from the next connection on. A size known now
    // (the input connected, or both sides given) that the filter cannot
    // make is refused: E_INVALIDARG for a side over 65535, E_OUTOFMEMORY
    // for a frame whose file no sample holds.
    HRESULT STDMETHODCALLTYPE SetOutputSize(LONG width, LONG height) override;
    HRESULT STDMETHODCALLTYPE GetOutputSize(LONG *width, LONG *height) override;
    // From the next frame on, also while running: numerator and
    // denominator 1 to 1,000,000 each, or a numerator of 0.
    HRESULT STDMETHODCALLTYPE SetMaxFrameRate(LONG numerator, LONG denominator) override;
    HRESULT STDMETHODCALLTYPE GetMaxFrameRate(LONG *numerator, LONG *denominator) override;
    HRESULT STDMETHODCALLTYPE SetDither(LONG mode) override;
    HRESULT STDMETHODCALLTYPE GetDither(LONG *mode) override;

   private:
    CGifFrameEncoderFilter *const filter_;
  };

  explicit CGifFrameEncoderFilter(IUnknown *outer);
  ~CGifFrameEncoderFilter() override;

  // The picture of the input pin's connection type; false when the pin is
  // not connected.
  bool ConnectedFormat(VideoInputFormat *format);
  // The size of the GIF made of a picture: the output size asked for,
  // fitted to the picture's aspect.
  void OutputPicture(const VideoInputFormat &format, int *width, int *height) const;
  // The frame-rate cap asked for, once it changed, into the frame timing.
  void ApplyMaxFrameRate();
  // The top row and row stride of in's picture at the output size: the
  // picture itself, or scaled into scaled_. False when out of memory.
  bool ScaledPicture(const uint8_t *topRow, ptrdiff_t rowStride, int width, int height, const uint8_t **scaledTop,
                     ptrdiff_t *scaledStride);

  // Takes a format change a sample carries, kept and announced on the
  // next frame that goes out even when this one is left out.
  HRESULT TakeFormatChange(IMediaSample *in);
  // Sends the held frame, stamped from its start to stop.
  HRESULT DeliverHeld(REFERENCE_TIME stop);
  // Forgets the held frame without sending it.
  void DropHeld();

  // Set by the host from any thread, read by the streaming thread before
  // each frame.
  std::atomic<LONG> quality_;
  std::atomic<bool> sharedColorTable_;
  std::atomic<GifDither> dither_;
  // Numerator in the high half, denominator in the low one, so that a
  // frame never reads half of a change.
  std::atomic<uint64_t> maxFrameRate_;
  // Set while stopped and the output unconnected, under the filter lock;
  // read by the connection calls and the streaming thread.
  std::atomic<LONG> outputWidth_, outputHeight_;
  // The cap the frame timing has, the streaming thread's.
  uint64_t appliedMaxFrameRate_ = 0;
  // The picture the samples hold: the input connection's, then what format
  // changes carry, kept from one run to the next. The streaming thread's
  // alone while the filter runs; the connection calls read the pin's type
  // instead.
  VideoInputFormat streamFormat_;
  // streamFormat_ differs from the last picture the output heard of: the
  // next frame out carries its GIF frame type.
  bool formatChanged_ = false;
  // The picture the output's buffers were sized for (0 while the output
  // is not connected): written at its connection, read by the type checks.
  std::atomic<int> bufferWidth_, bufferHeight_;
  // The encoded frame waiting for the next one, an output sample of ours,
  // and its times; the streaming thread's, under the receive lock.
  IMediaSample *held_ = nullptr;
  CFrameShowTimes showTimes_;
  // Pictures of another size than the GIF's are scaled into scaled_; the
  // streaming thread's.
  CFrameScaler scaler_;
  int scalerSourceWidth_ = 0, scalerSourceHeight_ = 0, scalerWidth_ = 0, scalerHeight_ = 0;
  std::vector<uint8_t> scaled_;
  CGifFrameEncoder encoder_;
  CSettings settings_;
  CSpecifyPropertyPages pages_;
};
