#include "gifencoder/GifFrameEncoderFilter.h"

#include <cstdint>
#include <new>
#include <utility>

#include "animux/AnimatedGifInterfaces.h"
#include "gifencoder/GifDitherSetting.h"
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

const LONG kLargestSide = 65535;
// The largest rate term, as the tools take rates.
const LONG kLargestRateTerm = 1000000;
// A sample's buffer size is a LONG.
const int64_t kLargestSampleBytes = INT32_MAX;

// The buffer that holds the largest GIF file of a width x height frame.
int64_t FrameFileBytes(int width, int height) {
  return int64_t(kBytesPerPixel) * width * height + kFileOverheadBytes;
}

// S_OK for a GIF the filter can make; E_INVALIDARG for a side larger than
// GIF allows, E_OUTOFMEMORY for a frame whose file no sample can hold.
HRESULT CheckGifSize(int width, int height) {
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return E_INVALIDARG;
  return FrameFileBytes(width, height) > kLargestSampleBytes ? E_OUTOFMEMORY : S_OK;
}

uint64_t PackRate(LONG numerator, LONG denominator) {
  return uint64_t(uint32_t(numerator)) << 32 | uint32_t(denominator);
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
      dither_(GifDither::none),
      maxFrameRate_(PackRate(0, 1)),
      outputWidth_(0),
      outputHeight_(0),
      bufferWidth_(0),
      bufferHeight_(0),
      settings_(this),
      pages_(GetOwner(), CLSID_GifFrameEncoderPropertyPage) {}

CGifFrameEncoderFilter::~CGifFrameEncoderFilter() { DropHeld(); }

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IGifFrameEncoderSettings || iid == IID_IGifFrameEncoderSettings2 ||
      iid == IID_IGifFrameEncoderSettings3) {
    return GetInterface(static_cast<IGifFrameEncoderSettings3 *>(&settings_), out);
  }
  if (iid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages *>(&pages_), out);
  return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT CGifFrameEncoderFilter::CheckInputType(const CMediaType *input) {
  VideoInputFormat format, connected;
  if (!ReadRgb32Format(*input, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
  int width, height;
  OutputPicture(format, &width, &height);
  if (FAILED(CheckGifSize(width, height))) return VFW_E_TYPE_NOT_ACCEPTED;
  // Asked while connected, this is a change in mid-stream. The mux's stream
  // keeps the screen of its first frame, and the output buffers hold the
  // files of a GIF of the connection's size: a larger one could be neither
  // shown nor delivered whole.
  if (ConnectedFormat(&connected)) {
    int connectedWidth, connectedHeight;
    OutputPicture(connected, &connectedWidth, &connectedHeight);
    if (width > connectedWidth || height > connectedHeight) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // A new input connection beside a connected output: its buffers hold
  // the files of the GIF they were sized for.
  const int bufferWidth = bufferWidth_.load(), bufferHeight = bufferHeight_.load();
  if (bufferWidth > 0 && (width > bufferWidth || height > bufferHeight)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

void CGifFrameEncoderFilter::OutputPicture(const VideoInputFormat &format, int *width, int *height) const {
  CFrameScaler::FitSize(format.width, format.height, outputWidth_.load(), outputHeight_.load(), width, height);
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
  int width, height;
  OutputPicture(format, &width, &height);
  return MakeGifFrameMediaType(width, height, format.frameDuration, true, type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CGifFrameEncoderFilter::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) {
  VideoInputFormat format;
  if (!ConnectedFormat(&format)) return E_UNEXPECTED;
  int width, height;
  OutputPicture(format, &width, &height);
  const int64_t bytes = FrameFileBytes(width, height);
  if (bytes > kLargestSampleBytes) return E_OUTOFMEMORY;
  request->cBuffers = 1;
  request->cbAlign = 1;
  request->cbBuffer = static_cast<LONG>(bytes);
  ALLOCATOR_PROPERTIES granted = {};
  HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  if (granted.cBuffers < request->cBuffers || granted.cbBuffer < request->cbBuffer) return E_FAIL;
  bufferWidth_ = width;
  bufferHeight_ = height;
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
  // connection still names the GIF of the one before.
  int width, height, connectedWidth, connectedHeight;
  OutputPicture(streamFormat_, &width, &height);
  OutputPicture(connected, &connectedWidth, &connectedHeight);
  formatChanged_ = width != connectedWidth || height != connectedHeight;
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
  // Its media times, which the mux reports as the position reached, take
  // in the frames left out after it as its times do: else a capped clip
  // looks cut short.
  REFERENCE_TIME ownStart = 0, ownStop = 0, mediaStart = 0, mediaStop = 0;
  if (held_->GetTime(&ownStart, &ownStop) == S_OK && held_->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
    mediaStop += stop - ownStop;
    held_->SetMediaTime(&mediaStart, &mediaStop);
  }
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

  ApplyMaxFrameRate();
  // A frame without times follows nothing: it goes out at once.
  switch (timed ? showTimes_.Classify(start, in->IsDiscontinuity() == S_OK) : CFrameShowTimes::Arrival::gap) {
    case CFrameShowTimes::Arrival::leftOut:
      showTimes_.LeaveOut(stop);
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

void CGifFrameEncoderFilter::ApplyMaxFrameRate() {
  const uint64_t rate = maxFrameRate_.load();
  if (rate == appliedMaxFrameRate_) return;
  appliedMaxFrameRate_ = rate;
  const int64_t numerator = int64_t(rate >> 32), denominator = int64_t(rate & 0xFFFFFFFFu);
  const CFrameClock cap(denominator * 10000000, numerator > 0 ? numerator : 1);
  showTimes_.SetMaxRate(numerator > 0 ? &cap : nullptr);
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

GifFrameSettings CGifFrameEncoderFilter::EncoderSettings() {
  CScopedLock hold(&receiveLock_, true);
  return encoder_.Settings();
}

bool CGifFrameEncoderFilter::ScaledPicture(const uint8_t *topRow, ptrdiff_t rowStride, int width, int height,
                                           const uint8_t **scaledTop, ptrdiff_t *scaledStride) {
  if (width == streamFormat_.width && height == streamFormat_.height) {
    *scaledTop = topRow;
    *scaledStride = rowStride;
    return true;
  }
  if (scalerSourceWidth_ != streamFormat_.width || scalerSourceHeight_ != streamFormat_.height ||
      scalerWidth_ != width || scalerHeight_ != height) {
    scalerSourceWidth_ = 0;  // until the scaler is ready
    try {
      scaled_.resize(size_t(width) * size_t(height) * kBytesPerPixel);
    } catch (const std::bad_alloc &) {
      return false;
    }
    if (!scaler_.Reset(streamFormat_.width, streamFormat_.height, width, height)) return false;
    scalerSourceWidth_ = streamFormat_.width;
    scalerSourceHeight_ = streamFormat_.height;
    scalerWidth_ = width;
    scalerHeight_ = height;
  }
  scaler_.Scale(topRow, rowStride, scaled_.data());
  *scaledTop = scaled_.data();
  *scaledStride = ptrdiff_t(width) * kBytesPerPixel;
  return true;
}

HRESULT CGifFrameEncoderFilter::Transform(IMediaSample *in, IMediaSample *out) {
  int width, height;
  OutputPicture(streamFormat_, &width, &height);
  if (formatChanged_) {
    CMediaType frames;
    if (!MakeGifFrameMediaType(width, height, streamFormat_.frameDuration, true, &frames)) {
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

  const uint8_t *picture = nullptr;
  ptrdiff_t pictureStride = 0;
  if (!ScaledPicture(topRow, rowStride, width, height, &picture, &pictureStride)) return E_OUTOFMEMORY;

  GifFrameSettings settings = encoder_.Settings();
  settings.quality = quality_.load();
  settings.sharedColorTable = sharedColorTable_.load();
  settings.dither = dither_.load();
  encoder_.SetSettings(settings);
  // After a gap in the input the frame must not build on the one before.
  if (in->IsDiscontinuity() == S_OK) encoder_.RestartPicture();

  CBlockByteSink sink(file, static_cast<size_t>(out->GetSize() > 0 ? out->GetSize() : 0));
  // The delay is known once the next frame arrives (DeliverHeld).
  switch (encoder_.EncodeFrame(picture, pictureStride, width, height, sink)) {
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
    : CNestedInterface<IGifFrameEncoderSettings3>(filter->GetOwner()), filter_(filter) {}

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

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::SetOutputSize(LONG width, LONG height) {
  if (width < 0 || width > kLargestSide || height < 0 || height > kLargestSide) return E_INVALIDARG;
  CScopedLock hold(&filter_->filterLock_, true);
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  if (filter_->OutputPin() && filter_->OutputPin()->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  // The GIF's size is known once the input is connected, or when both sides
  // are given: one the filter cannot make is refused here, not later as an
  // output that cannot connect.
  VideoInputFormat format;
  if (filter_->ConnectedFormat(&format) || (width > 0 && height > 0)) {
    int gifWidth, gifHeight;
    CFrameScaler::FitSize(format.width, format.height, width, height, &gifWidth, &gifHeight);
    const HRESULT hr = CheckGifSize(gifWidth, gifHeight);
    if (FAILED(hr)) return hr;
  }
  filter_->outputWidth_ = width;
  filter_->outputHeight_ = height;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::GetOutputSize(LONG *width, LONG *height) {
  if (!width || !height) return E_POINTER;
  *width = filter_->outputWidth_.load();
  *height = filter_->outputHeight_.load();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::SetMaxFrameRate(LONG numerator, LONG denominator) {
  if (numerator == 0) {
    filter_->maxFrameRate_ = PackRate(0, 1);
    return S_OK;
  }
  if (numerator < 1 || numerator > kLargestRateTerm || denominator < 1 || denominator > kLargestRateTerm) {
    return E_INVALIDARG;
  }
  filter_->maxFrameRate_ = PackRate(numerator, denominator);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::GetMaxFrameRate(LONG *numerator, LONG *denominator) {
  if (!numerator || !denominator) return E_POINTER;
  const uint64_t rate = filter_->maxFrameRate_.load();
  *numerator = LONG(rate >> 32);
  *denominator = LONG(rate & 0xFFFFFFFFu);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::SetDither(LONG mode) {
  GifDither dither;
  if (!ReadGifDitherSetting(mode, &dither)) return E_INVALIDARG;
  filter_->dither_ = dither;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CGifFrameEncoderFilter::CSettings::GetDither(LONG *mode) {
  if (!mode) return E_POINTER;
  *mode = GifDitherSetting(filter_->dither_.load());
  return S_OK;
}
