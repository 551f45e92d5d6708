/*
 * Turns each incoming GIF image into the next bytes of one stream and sends them on in pieces that
 * fit the downstream buffer. The base class's Receive runs Transform, which has the writer fill
 * frame_ and copies out the first piece; Receive here then repeats DeliverNextPart until
 * frameSent_ reaches the frame's size. FillOutputSample stamps each piece from byteOffset_, which
 * runs on across frames and runs. The nested interface objects touch only the three atomic fields,
 * so settings and progress cross threads without a lock.
 */
#include "gifmux/AnimatedGifMuxFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dshow/base/SampleData.h"
#include "platform/dshow/base/TransformInputPin.h"
#include "platform/dshow/base/TransformOutputPin.h"
#include "support/VideoFormatCode.h"

namespace {

const double kSecondsPerUnit = 0.0000001;
const VideoFormatCode kRgb32 = 107;
// When the format gives no frame size; frames larger than a buffer go out
// in several samples, so any size loses nothing.
const LONG kDefaultBufferBytes = 1 << 20;
// A bogus format must not make us ask for gigabytes: 4096 x 4096 x 4.
const LONGLONG kMaxBufferBytes = 64LL << 20;

// Changes the major type and subtype only. The format block stays, because DecideBufferSize reads
// the frame size from the output pin's type.
void MakeStreamType(CMediaType &type) {
  type.SetType(MEDIATYPE_Stream);
  type.SetSubtype(MEDIASUBTYPE_AnimatedGif);
}

// The bitmap header of a video format block, or null when the type has none
// or its block is too short to hold one.
const BITMAPINFOHEADER *BitmapHeader(const CMediaType &type) {
  if (!type.Format()) return nullptr;
  if (type.formattype == FORMAT_VideoInfo2 && type.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2 *>(type.Format())->bmiHeader;
  }
  if (type.formattype == FORMAT_VideoInfo && type.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER *>(type.Format())->bmiHeader;
  }
  return nullptr;
}

// Bytes of one uncompressed 32-bit frame of the format's size; 0 when the
// format gives no usable size.
LONG FrameBufferBytes(const CMediaType &type) {
  const BITMAPINFOHEADER *header = BitmapHeader(type);
  if (!header || header->biWidth <= 0 || header->biWidth > 0xFFFF) return 0;
  int16_t rowBytes = RowBytes(kRgb32, static_cast<uint16_t>(header->biWidth));
  // A top-down bitmap has a negative height, so the sign is dropped.
  LONGLONG bytes = std::llabs(static_cast<LONGLONG>(rowBytes) * header->biHeight);
  return static_cast<LONG>(std::min(bytes, kMaxBufferBytes));
}

}  // namespace

CUnknown *CALLBACK CAnimatedGifMuxFilter::CreateInstance(IUnknown *outer, HRESULT *result) {
  auto *filter = new (std::nothrow) CAnimatedGifMuxFilter(outer);
  if (!filter && result) *result = E_OUTOFMEMORY;
  return filter;
}

// The nested objects call GetOwner() on a filter still under construction; that works because the
// base class is already built.
CAnimatedGifMuxFilter::CAnimatedGifMuxFilter(IUnknown *outer)
    : CTransformFilter(outer, CLSID_AnimatedGifMux),
      progressSeconds_(0.0),
      loopFlag_(0),
      shareColorTable_(false),
      byteOffset_(0),
      frameSent_(0),
      hasMediaTimes_(false),
      mediaStart_(0),
      mediaStop_(0),
      typePending_(false),
      progress_(this),
      loop_(this),
      sharedColorTable_(this),
      pages_(GetOwner(), CLSID_AnimatedGifMuxPropertyPage) {}

// The four extra interfaces live in member objects, not in base classes of the filter, so the
// pointer handed out is the member's.
HRESULT STDMETHODCALLTYPE CAnimatedGifMuxFilter::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IProgressPosition) return GetInterface(static_cast<IProgressPosition *>(&progress_), out);
  if (iid == IID_IAnimatedGifLoop) return GetInterface(static_cast<IAnimatedGifLoop *>(&loop_), out);
  if (iid == IID_IAnimatedGifSharedColorTable)
    return GetInterface(static_cast<IAnimatedGifSharedColorTable *>(&sharedColorTable_), out);
  if (iid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages *>(&pages_), out);
  return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT CAnimatedGifMuxFilter::CheckInputType(const CMediaType *input) {
  return input->majortype == MEDIATYPE_Video && input->subtype == MEDIASUBTYPE_GifFrame ? S_OK : E_FAIL;
}

HRESULT CAnimatedGifMuxFilter::CheckTransform(const CMediaType *input, const CMediaType *) {
  HRESULT hr = CheckInputType(input);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CAnimatedGifMuxFilter::GetMediaType(int position, CMediaType *type) {
  if (position < 0) return E_INVALIDARG;
  if (!InputPin() || !InputPin()->IsConnected()) return E_UNEXPECTED;
  // One type is offered. The connection test comes first because that type is copied from the
  // input pin's.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  HRESULT hr = type->Set(InputPin()->CurrentMediaType());
  if (FAILED(hr)) return hr;
  MakeStreamType(*type);
  return S_OK;
}

HRESULT CAnimatedGifMuxFilter::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) {
  if (!InputPin() || !InputPin()->IsConnected()) return E_UNEXPECTED;
  request->cBuffers = 1;
  request->cbAlign = 1;
  LONG frameBytes = FrameBufferBytes(OutputPin()->CurrentMediaType());
  // A size already in the request survives when the format gives none; the default applies only if
  // that is not positive either.
  if (frameBytes > 0) request->cbBuffer = frameBytes;
  if (request->cbBuffer <= 0) request->cbBuffer = kDefaultBufferBytes;

  ALLOCATOR_PROPERTIES granted = {};
  HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked, so the result is compared.
  if (granted.cBuffers < request->cBuffers || granted.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CAnimatedGifMuxFilter::Transform(IMediaSample *in, IMediaSample *out) {
  // A change carried by a sample the writer skips goes out with the next
  // sample that is delivered, so that downstream always sees it.
  AM_MEDIA_TYPE *carried = nullptr;
  // A sample returns S_OK here only when it carries a type change, and the caller then owns the
  // structure: it is copied first and freed after.
  if (in->GetMediaType(&carried) == S_OK && carried) {
    pendingType_ = *carried;
    CMediaType::Delete(carried);
    MakeStreamType(pendingType_);
    typePending_ = true;
  }

  BYTE *data = nullptr;
  if (FAILED(in->GetPointer(&data))) data = nullptr;
  LONG length = data ? ReadableLength(in) : 0;
  // A sample without time stamps lasts 0 (at time 0) and moves the
  // progress only through its media times, if it has those.
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = in->GetTime(&start, &stop);
  // VFW_S_NO_STOP_TIME is a success code that leaves only start valid, so the sample gets a length
  // of 0.
  if (timed == VFW_S_NO_STOP_TIME) stop = start;
  if (FAILED(timed)) start = stop = 0;

  // The sample's own media times win and its time stamps stand in for them. With neither, progress
  // keeps its last value and the output carries no media times.
  hasMediaTimes_ = in->GetMediaTime(&mediaStart_, &mediaStop_) == S_OK;
  if (!hasMediaTimes_ && SUCCEEDED(timed)) {
    mediaStart_ = start;
    mediaStop_ = stop;
    hasMediaTimes_ = true;
  }
  // Units are 100 ns: a later end of 25,000,000 shows as 2.5 seconds. This is set before the
  // writer runs, so a skipped sample moves the progress too.
  if (hasMediaTimes_) progressSeconds_ = std::max(mediaStart_, mediaStop_) * kSecondsPerUnit;

  writer_.SetLoop(loopFlag_.load());
  writer_.SetShareColorTable(shareColorTable_.load());
  // Both are reset together, since FillOutputSample takes the unsigned difference of size and
  // frameSent_.
  frame_.Clear();
  frameSent_ = 0;
  bool written = length > 0 && writer_.AddFrame(data, static_cast<uint32_t>(length), frame_, start, stop);
  if (!written || frame_.Size() == 0) {
    // Whatever a failed write left must go, or the loop in Receive could send it as part of the
    // stream.
    frame_.Clear();
    return S_FALSE;
  }
  return FillOutputSample(out);
}

// Shared by Transform, for a frame's first piece, and DeliverNextPart, for the others; it moves
// frameSent_ and byteOffset_ on by the bytes copied.
HRESULT CAnimatedGifMuxFilter::FillOutputSample(IMediaSample *out) {
  BYTE *data = nullptr;
  HRESULT hr = out->GetPointer(&data);
  if (FAILED(hr)) return hr;
  LONG room = out->GetSize();
  // A buffer without room has to be an error: copying 0 bytes with success would leave frameSent_
  // where it was, and the loop in Receive would not end.
  if (room <= 0 || !data) return VFW_E_BUFFER_OVERFLOW;
  // A frame of 2,500,000 bytes with room for 1,048,576 goes out as 1,048,576, again 1,048,576,
  // then 402,848.
  uint32_t count = std::min<uint32_t>(frame_.Size() - frameSent_, static_cast<uint32_t>(room));
  std::memcpy(data, frame_.Data() + frameSent_, count);
  frameSent_ += count;
  out->SetActualDataLength(static_cast<LONG>(count));
  out->SetDiscontinuity(FALSE);
  // Only the first sample filled after a change carries the type.
  if (typePending_) {
    out->SetMediaType(&pendingType_);
    typePending_ = false;
  }
  if (hasMediaTimes_) out->SetMediaTime(&mediaStart_, &mediaStop_);
  // These are byte positions, not clock times, and last is exclusive: the first two pieces of that
  // frame, at offset 0, get 0 to 1,048,576 and 1,048,576 to 2,097,152.
  REFERENCE_TIME first = static_cast<REFERENCE_TIME>(byteOffset_);
  REFERENCE_TIME last = first + count;
  out->SetTime(&first, &last);
  byteOffset_ += count;
  return S_OK;
}

HRESULT CAnimatedGifMuxFilter::DeliverNextPart() {
  IMediaSample *out = nullptr;
  HRESULT hr = OutputPin()->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = FillOutputSample(out);
  if (SUCCEEDED(hr)) hr = OutputPin()->Deliver(out);
  // Released on failure too. The allocator was asked for a single buffer, so a sample still held
  // would block the next GetDeliveryBuffer.
  out->Release();
  return hr;
}

HRESULT CAnimatedGifMuxFilter::Receive(IMediaSample *in) {
  HRESULT hr = CTransformFilter::Receive(in);
  while (hr == S_OK && frameSent_ < frame_.Size()) hr = DeliverNextPart();
  // When a delivery returns anything but S_OK the loop stops early, and the rest of the frame is
  // dropped here rather than sent ahead of the next one.
  frame_.Clear();
  frameSent_ = 0;
  return hr;
}

HRESULT CAnimatedGifMuxFilter::StopStreaming() {
  IPin *downstream = OutputPin()->GetConnected();
  if (!downstream) return E_FAIL;
  ByteBuffer trailer;
  // Rearmed whether or not the trailer can be written: the next run starts
  // a new stream in any case.
  writer_.Finish(trailer);
  typePending_ = false;  // a new run starts from the type it connects with
  IStream *stream = nullptr;
  if (FAILED(downstream->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream))) || !stream) {
    return S_OK;
  }
  LARGE_INTEGER move = {};
  // A move of 0 from the end places the trailer right behind the last byte; if the seek fails,
  // nothing is written.
  if (SUCCEEDED(stream->Seek(move, STREAM_SEEK_END, nullptr))) {
    ULONG written = 0;
    // Counted like delivered bytes, so that a next run's samples start after
    // the trailer instead of overwriting it.
    if (SUCCEEDED(stream->Write(trailer.Data(), trailer.Size(), &written))) byteOffset_ += written;
  }
  stream->Release();
  return CTransformFilter::StopStreaming();
}

// filter_ is a plain pointer without a reference: this object is a member of the filter and cannot
// outlive it.
CAnimatedGifMuxFilter::CProgressPosition::CProgressPosition(CAnimatedGifMuxFilter *filter)
    : CNestedInterface<IProgressPosition>(filter->GetOwner()), filter_(filter) {}

HRESULT STDMETHODCALLTYPE CAnimatedGifMuxFilter::CProgressPosition::GetPosition(double *seconds) {
  if (!seconds) return E_POINTER;
  *seconds = filter_->progressSeconds_.load();
  return S_OK;
}

CAnimatedGifMuxFilter::CLoop::CLoop(CAnimatedGifMuxFilter *filter)
    : CNestedInterface<IAnimatedGifLoop>(filter->GetOwner()), filter_(filter) {}

// Stored as given; Transform passes it to the writer with the next sample.
HRESULT STDMETHODCALLTYPE CAnimatedGifMuxFilter::CLoop::SetLoop(int flag) {
  filter_->loopFlag_ = flag;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CAnimatedGifMuxFilter::CLoop::GetLoop(unsigned char *flag) {
  if (!flag) return E_POINTER;
  *flag = static_cast<unsigned char>(filter_->loopFlag_.load() & 0xFF);
  return S_OK;
}

CAnimatedGifMuxFilter::CSharedColorTable::CSharedColorTable(CAnimatedGifMuxFilter *filter)
    : CNestedInterface<IAnimatedGifSharedColorTable>(filter->GetOwner()), filter_(filter) {}

HRESULT STDMETHODCALLTYPE CAnimatedGifMuxFilter::CSharedColorTable::SetShareColorTable(int share) {
  // Any nonzero value counts as on, so 5 reads back as 1.
  filter_->shareColorTable_ = share != 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CAnimatedGifMuxFilter::CSharedColorTable::GetShareColorTable(int *share) {
  if (!share) return E_POINTER;
  *share = filter_->shareColorTable_.load() ? 1 : 0;
  return S_OK;
}
