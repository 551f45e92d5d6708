#include "gifencoder/GifFrameEncoderFilter.h"

#include <cstdint>
#include <new>

#include "animux/AnimatedGifInterfaces.h"
#include "gifmux/GifFormat.h"
#include "gifmux/GifFrameMediaType.h"
#include "platform/dshow/base/SampleData.h"
#include "platform/dshow/base/TransformInputPin.h"
#include "platform/dshow/base/TransformOutputPin.h"
#include "support/BlockByteSink.h"
#include "support/ScopedLock.h"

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

// Writes the delay into the graphic control extension that the encoder
// puts first after the header and the global colour table; a file of
// another layout is left as it is.
void SetFileDelay(IMediaSample *sample, uint16_t hundredths) {
  BYTE *file = nullptr;
  const LONG length = ReadableLength(sample);
  const LONG kHeaderBytes = 13, kControlBytes = 8;
  if (FAILED(sample->GetPointer(&file)) || length < kHeaderBytes) return;
  const uint8_t packed = file[10];
  const LONG control = kHeaderBytes + ((packed & 0x80) ? 3 << ((packed & 7) + 1) : 0);
  if (length < control + kControlBytes || file[control] != gif::kExtensionIntroducer ||
      file[control + 1] != gif::kGraphicControlLabel) {
    return;
  }
  gif::PutLe16(file + control + 4, hundredths);
}

}  // namespace

CUnknown *CALLBACK CGifFrameEncoderFilter::CreateInstance(IUnknown *outer, HRESULT *result) {
  auto *filter = new (std::nothrow) CGifFrameEncoderFilter(outer);
  if (!filter && result) *result = E_OUTOFMEMORY;
  return filter;
}

CGifFrameEncoderFilter::CGifFrameEncoderFilter(IUnknown *outer)
    : CTransformFilter(outer, CLSID_GifFrameEncoder),
      quality_(100),
      sharedColorTable_(false),
      bufferWidth_(0),
      bufferHeight_(0),
      settings_(this),
      pages_(GetOwner(), CLSID_GifFrameEncoderPropertyPage) {}

CGifFrameEncoderFilter::~CGifFrameEncoderFilter() { DropHeld(); }

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IGifFrameEncoderSettings || iid == IID_IGifFrameEncoderSettings2) {
    return GetInterface(static_cast<IGifFrameEncoderSettings2 *>(&settings_), out);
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
  // A new input connection beside a connected output: its buffers hold
  // the files of the picture they were sized for.
  const int bufferWidth = bufferWidth_.load(), bufferHeight = bufferHeight_.load();
  if (bufferWidth > 0 && (format.width > bufferWidth || format.height > bufferHeight)) {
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
  bufferWidth_ = format.width;
  bufferHeight_ = format.height;
  return S_OK;
}

HRESULT CGifFrameEncoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType *type) {
  // Connections are made while the filter is stopped: no streaming thread
  // reads the format meanwhile.
  if (direction == PINDIR_INPUT && ReadRgb32Format(*type, &streamFormat_)) formatChanged_ = false;
  return CTransformFilter::SetMediaType(direction, type);
}

HRESULT CGifFrameEncoderFilter::BreakConnect(PIN_DIRECTION direction) {
  if (direction == PINDIR_OUTPUT) bufferWidth_ = bufferHeight_ = 0;
  return CTransformFilter::BreakConnect(direction);
}

HRESULT CGifFrameEncoderFilter::StartStreaming() {
  VideoInputFormat connected;
  if (!ConnectedFormat(&connected)) return VFW_E_NOT_CONNECTED;
  // The upstream that changed the picture goes on sending it; the output's
  // connection still names the one before.
  formatChanged_ = streamFormat_.width != connected.width || streamFormat_.height != connected.height;
  encoder_.StartStream();
  showTimes_.StartStream();
  return S_OK;
}

HRESULT CGifFrameEncoderFilter::StopStreaming() {
  DropHeld();
  return S_OK;
}

HRESULT CGifFrameEncoderFilter::TakeFormatChange(IMediaSample *in) {
  AM_MEDIA_TYPE *carried = nullptr;
  if (in->GetMediaType(&carried) != S_OK || !carried) return S_OK;
  VideoInputFormat format;
  const bool readable = ReadRgb32Format(*carried, &format);
  CMediaType::Delete(carried);
  if (!readable) return VFW_E_INVALIDMEDIATYPE;
  streamFormat_ = format;
  formatChanged_ = true;
  return S_OK;
}

void CGifFrameEncoderFilter::DropHeld() {
  if (held_) held_->Release();
  held_ = nullptr;
  showTimes_.Release();
}

HRESULT CGifFrameEncoderFilter::DeliverHeld(REFERENCE_TIME stop) {
  if (!held_) return S_OK;
  REFERENCE_TIME start = showTimes_.HeldStart();
  held_->SetTime(&start, &stop);
  SetFileDelay(held_, showTimes_.HeldDelay(stop));
  IMediaSample *frame = held_;
  held_ = nullptr;
  showTimes_.Release();
  const HRESULT hr = OutputPin()->Deliver(frame);
  frame->Release();
  return hr;
}

HRESULT CGifFrameEncoderFilter::Receive(IMediaSample *in) {
  HRESULT hr = TakeFormatChange(in);
  if (FAILED(hr)) {
    InputPin()->SetRuntimeError(hr);
    return hr;
  }
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timing = in->GetTime(&start, &stop);
  const bool timed = timing == S_OK || timing == VFW_S_NO_STOP_TIME;
  if (timing == VFW_S_NO_STOP_TIME) stop = start + streamFormat_.frameDuration;

  // A frame without times follows nothing: it goes out at once.
  switch (timed ? showTimes_.Classify(start, in->IsDiscontinuity() == S_OK) : CFrameShowTimes::Arrival::gap) {
    case CFrameShowTimes::Arrival::tooSoon:
      return S_OK;
    case CFrameShowTimes::Arrival::follows:
      hr = DeliverHeld(start);
      break;
    case CFrameShowTimes::Arrival::gap:
      hr = showTimes_.Holding() ? DeliverHeld(showTimes_.HeldEnd()) : S_OK;
      break;
    case CFrameShowTimes::Arrival::first:
      break;
  }
  if (FAILED(hr)) return hr;

  IMediaSample *out = nullptr;
  hr = TransformSample(in, &out);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  if (!timed) {
    hr = OutputPin()->Deliver(out);
    out->Release();
    return hr;
  }
  held_ = out;
  showTimes_.Hold(start, stop);
  return S_OK;
}

HRESULT CGifFrameEncoderFilter::EndOfStream() {
  const HRESULT hr = DeliverHeld(showTimes_.HeldEnd());
  if (FAILED(hr)) return hr;
  return CTransformFilter::EndOfStream();
}

HRESULT CGifFrameEncoderFilter::EndFlush() {
  {
    CScopedLock hold(&receiveLock_, true);
    DropHeld();
    encoder_.RestartPicture();
  }
  return CTransformFilter::EndFlush();
}

HRESULT CGifFrameEncoderFilter::Transform(IMediaSample *in, IMediaSample *out) {
  if (formatChanged_) {
    CMediaType frames;
    if (!MakeGifFrameMediaType(streamFormat_.width, streamFormat_.height, streamFormat_.frameDuration, true,
                               &frames)) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr = out->SetMediaType(&frames);
    if (FAILED(hr)) return hr;
    formatChanged_ = false;
  }
  HRESULT hr;
  BYTE *pixels = nullptr, *file = nullptr;
  if (FAILED(hr = in->GetPointer(&pixels)) || FAILED(hr = out->GetPointer(&file))) return hr;
  const ptrdiff_t rowBytes = ptrdiff_t(kBytesPerPixel) * streamFormat_.width;
  // A length claimed beyond the buffer is no picture either.
  if (ReadableLength(in) < int64_t(rowBytes) * streamFormat_.height) return VFW_E_BUFFER_UNDERFLOW;
  // Bottom-up frames keep their top row last in memory.
  const uint8_t *topRow = streamFormat_.topDown ? pixels : pixels + (streamFormat_.height - 1) * rowBytes;
  const ptrdiff_t rowStride = streamFormat_.topDown ? rowBytes : -rowBytes;

  GifFrameSettings settings = encoder_.Settings();
  settings.quality = quality_.load();
  settings.sharedColorTable = sharedColorTable_.load();
  encoder_.SetSettings(settings);
  // After a gap in the input the frame must not build on the one before.
  if (in->IsDiscontinuity() == S_OK) encoder_.RestartPicture();

  CBlockByteSink sink(file, static_cast<size_t>(out->GetSize() > 0 ? out->GetSize() : 0));
  // The delay is known once the next frame arrives (DeliverHeld).
  switch (encoder_.EncodeFrame(topRow, rowStride, streamFormat_.width, streamFormat_.height, sink)) {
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
    : CNestedInterface<IGifFrameEncoderSettings2>(filter->GetOwner()), filter_(filter) {}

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

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::SetSharedColorTable(int shared) {
  filter_->sharedColorTable_ = shared != 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::GetSharedColorTable(int *shared) {
  if (!shared) return E_POINTER;
  *shared = filter_->sharedColorTable_.load() ? 1 : 0;
  return S_OK;
}
