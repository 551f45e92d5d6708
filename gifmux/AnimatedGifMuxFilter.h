// "Norvane Animated Gif Mux": a transform filter whose input samples are
// single-image GIF files and whose output is one animated GIF89a byte
// stream, each output sample stamped with the byte range it covers, the
// trailer appended through the downstream pin's IStream at Stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "animux/AnimatedGifInterfaces.h"
#include "gifmux/AnimatedGifWriter.h"
#include "platform/dshow/base/NestedInterface.h"
#include "platform/dshow/base/SpecifyPropertyPages.h"
#include "platform/dshow/base/TransformFilter.h"
#include "support/ByteBuffer.h"

class CAnimatedGifMuxFilter : public CTransformFilter {
 public:
  // The class factory's creation function: E_OUTOFMEMORY in *result and
  // null when the filter cannot be allocated.
  static CUnknown *CALLBACK CreateInstance(IUnknown *outer, HRESULT *result);

  // IProgressPosition, IAnimatedGifLoop, IAnimatedGifSharedColorTable and
  // ISpecifyPropertyPages, then the filter's interfaces.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  // MEDIATYPE_Video with MEDIASUBTYPE_GifFrame, any format block.
  HRESULT CheckInputType(const CMediaType *input) override;
  // Only the input type counts: the output takes what downstream proposes.
  HRESULT CheckTransform(const CMediaType *input, const CMediaType *output) override;
  // The input's type, format included, as MEDIATYPE_Stream with
  // MEDIASUBTYPE_AnimatedGif.
  HRESULT GetMediaType(int position, CMediaType *type) override;
  // One buffer with room for an uncompressed 32-bit frame of the format's
  // size (a default size when the format gives none).
  HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;
  // This frame's bytes of the stream into out, or as much of them as out
  // holds (Receive delivers the rest); S_FALSE for a sample the writer
  // skips.
  HRESULT Transform(IMediaSample *in, IMediaSample *out) override;
  // Delivers the bytes of a frame larger than one output sample in as many
  // consecutive samples as they need.
  HRESULT Receive(IMediaSample *in) override;
  // Writes the trailer at the end of the downstream IStream and rearms the
  // writer, so that the next run starts a new stream.
  HRESULT StopStreaming() override;

 private:
  class CProgressPosition : public CNestedInterface<IProgressPosition> {
   public:
    CProgressPosition(CAnimatedGifMuxFilter *filter);
    HRESULT STDMETHODCALLTYPE GetPosition(double *seconds) override;

   private:
    CAnimatedGifMuxFilter *const filter_;
  };

  class CLoop : public CNestedInterface<IAnimatedGifLoop> {
   public:
    CLoop(CAnimatedGifMuxFilter *filter);
    HRESULT STDMETHODCALLTYPE SetLoop(int flag) override;
    HRESULT STDMETHODCALLTYPE GetLoop(unsigned char *flag) override;

   private:
    CAnimatedGifMuxFilter *const filter_;
  };

  class CSharedColorTable : public CNestedInterface<IAnimatedGifSharedColorTable> {
   public:
    CSharedColorTable(CAnimatedGifMuxFilter *filter);
    HRESULT STDMETHODCALLTYPE SetShareColorTable(int share) override;
    HRESULT STDMETHODCALLTYPE GetShareColorTable(int *share) override;

   private:
    CAnimatedGifMuxFilter *const filter_;
  };

  explicit CAnimatedGifMuxFilter(IUnknown *outer);

  // Copies the next part of the frame's bytes into out and stamps it.
  HRESULT FillOutputSample(IMediaSample *out);
  HRESULT DeliverNextPart();

  // Read by the host's threads without a lock.
  std::atomic<double> progressSeconds_;
  // Taken by the writer when a sample arrives, so that the host may set it
  // from any thread while the streaming thread uses the writer.
  std::atomic<int32_t> loopFlag_;
  std::atomic<bool> shareColorTable_;
  CAnimatedGifWriter writer_;
  // Bytes delivered (and trailers written) since the filter was created:
  // the position of the next output sample in the stream.
  uint64_t byteOffset_;

  // The frame being delivered, how much of it has gone out, and the media
  // times each of its output samples carries.
  ByteBuffer frame_;
  uint32_t frameSent_;
  bool hasMediaTimes_;
  LONGLONG mediaStart_;
  LONGLONG mediaStop_;
  // The stream type of the last format change, until a sample carries it.
  CMediaType pendingType_;
  bool typePending_;

  CProgressPosition progress_;
  CLoop loop_;
  CSharedColorTable sharedColorTable_;
  CSpecifyPropertyPages pages_;
};
