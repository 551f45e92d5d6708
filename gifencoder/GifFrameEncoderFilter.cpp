#include "gifencoder/GifFrameEncoderFilter.h"

#include <cstdint>
#include <new>

#include "animux/AnimatedGifInterfaces.h"
#include "gifmux/AnimatedGifWriter.h"
#include "gifmux/GifFrameMediaType.h"
#include "platform/dshow/base/SampleData.h"
#include "platform/dshow/base/TransformInputPin.h"
#include "support/BlockByteSink.h"

namespace {

const VideoFormatCode kRgb32 = 107;
const int kBytesPerPixel = 4;
// Above the pixels' own bytes a GIF file of one frame needs its header, two
// colour tables at most and its blocks: the LZW codes of a frame never take
// more than 12 bits a pixel, plus a length byte every 255 bytes.
const int64_t kFileOverheadBytes = 4096;

// The picture of an acceptable input type, or false.
bool ReadRgb32Format(const AM_MEDIA_TYPE &type, VideoInputFormat *format) {
  return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB32 &&
         ReadVideoInputFormat(type, format) && format->formatCode == kRgb32;
}

}  // namespace

CUnknown *CALLBACK CGifFrameEncoderFilter::CreateInstance(IUnknown *outer, HRESULT *result) {
  auto *filter = new (std::nothrow) CGifFrameEncoderFilter(outer);
  if (!filter && result) *result = E_OUTOFMEMORY;
  return filter;
}

CGifFrameEncoderFilter::CGifFrameEncoderFilter(IUnknown *outer)
    : CTransformFilter(outer, CLSID_GifFrameEncoder), quality_(100), settings_(this),
      pages_(GetOwner(), CLSID_GifFrameEncoderPropertyPage) {}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IGifFrameEncoderSettings) {
    return GetInterface(static_cast<IGifFrameEncoderSettings *>(&settings_), out);
  }
  if (iid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages *>(&pages_), out);
  return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT CGifFrameEncoderFilter::CheckInputType(const CMediaType *input) {
  VideoInputFormat format, connected;
  if (!ReadRgb32Format(*input, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Asked while connected, this is a change in mid-stream. The mux's stream
  // keeps the screen of its first frame, and the output buffers hold the
  // files of a picture of the connection's size: a larger picture could be
  // neither shown nor delivered whole.
  if (ConnectedFormat(&connected) && (format.width > connected.width || format.height > connected.height)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CGifFrameEncoderFilter::CheckTransform(const CMediaType *input, const CMediaType *output) {
  HRESULT hr = CheckInputType(input);
  if (FAILED(hr)) return hr;
  return output->majortype == MEDIATYPE_Video && output->subtype == MEDIASUBTYPE_GifFrame ? S_OK
                                                                                         : VFW_E_TYPE_NOT_ACCEPTED;
}

bool CGifFrameEncoderFilter::ConnectedFormat(VideoInputFormat *format) {
  return InputPin() && InputPin()->IsConnected() && ReadRgb32Format(InputPin()->CurrentMediaType(), format);
}

HRESULT CGifFrameEncoderFilter::GetMediaType(int position, CMediaType *type) {
  if (position < 0) return E_INVALIDARG;
  VideoInputFormat format;
  if (!ConnectedFormat(&format)) return E_UNEXPECTED;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return MakeGifFrameMediaType(format.width, format.height, format.frameDuration, true, type) ? S_OK
                                                                                              : E_OUTOFMEMORY;
}

HRESULT CGifFrameEncoderFilter::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) {
  VideoInputFormat format;
  if (!ConnectedFormat(&format)) return E_UNEXPECTED;
  const int64_t bytes = int64_t(kBytesPerPixel) * format.width * format.height + kFileOverheadBytes;
  if (bytes > INT32_MAX) return E_OUTOFMEMORY;
  request->cBuffers = 1;
  request->cbAlign = 1;
  request->cbBuffer = static_cast<LONG>(bytes);
  ALLOCATOR_PROPERTIES granted = {};
  HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  if (granted.cBuffers < request->cBuffers || granted.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CGifFrameEncoderFilter::StartStreaming() {
  if (!ConnectedFormat(&streamFormat_)) return VFW_E_NOT_CONNECTED;
  encoder_.StartStream();
  return S_OK;
}

HRESULT CGifFrameEncoderFilter::TakeFormatChange(IMediaSample *in, IMediaSample *out) {
  AM_MEDIA_TYPE *carried = nullptr;
  if (in->GetMediaType(&carried) != S_OK || !carried) return S_OK;
  VideoInputFormat format;
  const bool readable = ReadRgb32Format(*carried, &format);
  CMediaType::Delete(carried);
  if (!readable) return VFW_E_INVALIDMEDIATYPE;
  streamFormat_ = format;
  CMediaType frames;
  if (!MakeGifFrameMediaType(format.width, format.height, format.frameDuration, true, &frames)) {
    return E_OUTOFMEMORY;
  }
  return out->SetMediaType(&frames);
}

HRESULT CGifFrameEncoderFilter::Transform(IMediaSample *in, IMediaSample *out) {
  HRESULT hr = TakeFormatChange(in, out);
  if (FAILED(hr)) return hr;
  BYTE *pixels = nullptr, *file = nullptr;
  if (FAILED(hr = in->GetPointer(&pixels)) || FAILED(hr = out->GetPointer(&file))) return hr;
  const ptrdiff_t rowBytes = ptrdiff_t(kBytesPerPixel) * streamFormat_.width;
  // A length claimed beyond the buffer is no picture either.
  if (ReadableLength(in) < int64_t(rowBytes) * streamFormat_.height) return VFW_E_BUFFER_UNDERFLOW;
  // Bottom-up frames keep their top row last in memory.
  const uint8_t *topRow = streamFormat_.topDown ? pixels : pixels + (streamFormat_.height - 1) * rowBytes;
  const ptrdiff_t rowStride = streamFormat_.topDown ? rowBytes : -rowBytes;

  // The mux writes each frame's delay from the sample times; this one makes
  // the file a sound GIF on its own too.
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = in->GetTime(&start, &stop) == S_OK;
  const uint16_t delay = timed ? CAnimatedGifWriter::DelayHundredths(start, start, stop) : 0;
  GifFrameSettings settings = encoder_.Settings();
  settings.quality = quality_.load();
  encoder_.SetSettings(settings);
  // After a gap in the input the frame must not build on the one before.
  if (in->IsDiscontinuity() == S_OK) encoder_.RestartPicture();

  CBlockByteSink sink(file, static_cast<size_t>(out->GetSize() > 0 ? out->GetSize() : 0));
  switch (encoder_.EncodeFrame(topRow, rowStride, streamFormat_.width, streamFormat_.height, sink, delay)) {
    case GifFrameStatus::ok:
      // Only a whole picture stands alone; a later frame draws over the
      // ones before it.
      out->SetSyncPoint(encoder_.LastFrameWhole() ? TRUE : FALSE);
      return out->SetActualDataLength(static_cast<LONG>(sink.Size()));
    case GifFrameStatus::outOfMemory:
      return E_OUTOFMEMORY;
    case GifFrameStatus::sinkFailed:
      // Buffers that the allocator gave smaller than asked.
      return VFW_E_BUFFER_OVERFLOW;
    case GifFrameStatus::badFrame:
      break;
  }
  return VFW_E_INVALIDMEDIATYPE;
}

CGifFrameEncoderFilter::CSettings::CSettings(CGifFrameEncoderFilter *filter)
    : CNestedInterface<IGifFrameEncoderSettings>(filter->GetOwner()), filter_(filter) {}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::SetQuality(LONG percent) {
  if (percent < 0 || percent > 100) return E_INVALIDARG;
  filter_->quality_ = percent;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::GetQuality(LONG *percent) {
  if (!percent) return E_POINTER;
  *percent = filter_->quality_.load();
  return S_OK;
}
