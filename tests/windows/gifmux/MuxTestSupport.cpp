/*
 * Builds GIF input and expected output for the mux tests and drives a filter chain without a
 * graph. A test connects the scripted source through the mux to either the recording writer or the
 * sink, pauses the chain, sends frames and stops it. What the writer put in the temporary file can
 * then be compared with ExpectedStream, which feeds the same frames to the portable writer
 * directly. The fixture's ComPtr members own the filters, while raw pointers beside them give
 * access to the concrete classes. Everything is released before COM is closed.
 */
#include "tests/windows/gifmux/MuxTestSupport.h"

#include <cstdio>
#include <iterator>

#include "gifmux/AnimatedGifWriter.h"
#include "support/ScopedLock.h"

namespace {

// Takes two digits at a time and stops at the end of the text; a single digit left over is
// dropped.
Bytes FromHex(const char *hex) {
  Bytes bytes;
  for (const char *p = hex; p[0] && p[1]; p += 2) {
    unsigned value = 0;
    // The width of 2 keeps sscanf from reading on into the following digits: "4749" gives 0x47,
    // then 0x49.
    std::sscanf(p, "%2x", &value);
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

// Header, logical screen and a 4-entry global colour table.
const size_t kImageOffset = 13 + 12;

}  // namespace

Bytes RedFrame() {
  return FromHex("47494638376102000200810000ff00000000000000000000002c0000000002000200000806000108041010003b");
}

Bytes BlueFrame() {
  return FromHex("474946383761020002008100000000ff0000000000000000002c0000000002000200000806000108041010003b");
}

// GIF stores a comment as sub-blocks of at most 255 bytes, each after its length byte, closed by a
// zero length. For 300 characters that is 2 + (1 + 255) + (1 + 45) + 1 = 305 bytes added.
Bytes WithComment(const Bytes &frame, size_t bytes) {
  Bytes comment = {0x21, 0xFE};
  while (bytes > 0) {
    size_t block = bytes < 255 ? bytes : 255;
    comment.push_back(static_cast<uint8_t>(block));
    comment.insert(comment.end(), block, 'c');
    bytes -= block;
  }
  comment.push_back(0x00);
  Bytes result = frame;
  // Byte 25 is where the image part starts after a 4-entry colour table. A frame with a table of
  // another size would be cut in the wrong place.
  result.insert(result.begin() + kImageOffset, comment.begin(), comment.end());
  return result;
}

// `times` needs an entry for every frame, because it is indexed alongside `frames` with no check.
Bytes ExpectedStream(const std::vector<Bytes> &frames, const std::vector<SampleMs> &times, bool loop,
                     bool finished) {
  CAnimatedGifWriter writer;
  writer.SetLoop(loop ? 1 : 0);
  Bytes stream;
  for (size_t i = 0; i < frames.size(); ++i) {
    ByteBuffer out;
    // Milliseconds become 100 ns units: 40 ms is 400000. A frame the writer refuses adds nothing,
    // and the loop goes on with the next.
    if (writer.AddFrame(frames[i].data(), static_cast<uint32_t>(frames[i].size()), out, times[i].start * 10000LL,
                        times[i].stop * 10000LL)) {
      stream.insert(stream.end(), out.Data(), out.Data() + out.Size());
    }
  }
  if (finished) {
    ByteBuffer trailer;
    writer.Finish(trailer);
    stream.insert(stream.end(), trailer.Data(), trailer.Data() + trailer.Size());
  }
  return stream;
}

CMediaType GifFrameType(LONG width, LONG height) {
  CMediaType type;
  type.SetType(MEDIATYPE_Video);
  type.SetSubtype(MEDIASUBTYPE_GifFrame);
  type.SetFormatType(FORMAT_VideoInfo);
  auto *format = reinterpret_cast<VIDEOINFOHEADER *>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // In 100 ns units: 40 ms a frame, or 25 frames per second.
  format->AvgTimePerFrame = 400000;
  format->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format->bmiHeader.biWidth = width;
  format->bmiHeader.biHeight = height;
  format->bmiHeader.biPlanes = 1;
  format->bmiHeader.biBitCount = 8;
  return type;
}

HRESULT CRecordingWriter::WriteSample(bool positioned, uint64_t position, const BYTE *data, uint32_t length) {
  {
    // The inner scope frees the lock before the base class writes, so Samples() never waits for
    // file output. The sample is noted first, whatever the write then returns.
    CScopedLock hold(&samplesLock_, true);
    samples_.push_back({positioned, position, length});
  }
  return CStreamWriterFilter::WriteSample(positioned, position, data, length);
}

std::vector<WrittenSample> CRecordingWriter::Samples() {
  CScopedLock hold(&samplesLock_, true);
  // Returns a copy made under the lock, so a test can walk it while more samples are being
  // written.
  return samples_;
}

CTempFile::CTempFile() {
  wchar_t directory[MAX_PATH] = {};
  wchar_t name[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, directory);
  // A unique number of 0 makes Windows choose an unused name and create the empty file, which
  // reserves it.
  GetTempFileNameW(directory, L"gif", 0, name);
  path_ = name;
}

CTempFile::~CTempFile() { DeleteFileW(path_.c_str()); }

Bytes CTempFile::Read() const {
  Bytes bytes;
  FILE *file = _wfopen(path_.c_str(), L"rb");
  // A file that cannot be opened reads the same as an empty one.
  if (!file) return bytes;
  // An int, not a char, so that the byte 0xFF stays distinct from EOF.
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

void MuxChainTest::SetUp() {
  com_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_TRUE(SUCCEEDED(com_));
  ASSERT_NE(MakeFilter<CAnimatedGifMuxFilter>(&muxFilter_), nullptr);
  writer_ = new CRecordingWriter();
  Hold(writer_, &writerFilter_);
  ComPtr<IFileSinkFilter> sink;
  ASSERT_EQ(writerFilter_->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
  ASSERT_EQ(sink->SetFileName(output_.Path().c_str(), nullptr), S_OK);
  sink_ = new CRecordingSink(MEDIATYPE_Stream);
  Hold(sink_, &sinkFilter_);
}

// Stops streaming before any filter is released, and releases the filters before CoUninitialize.
// Left to the member destructors, they would go only after COM had been closed.
void MuxChainTest::TearDown() {
  Stop();
  sourceFilter_.Reset();
  muxFilter_.Reset();
  writerFilter_.Reset();
  sinkFilter_.Reset();
  downstream_ = nullptr;
  // Only a successful CoInitializeEx has to be balanced; S_FALSE, for a thread already
  // initialized, counts as success.
  if (SUCCEEDED(com_)) CoUninitialize();
}

void MuxChainTest::Connect(const CMediaType &inputType) { ConnectChain(inputType, writerFilter_.Get()); }

void MuxChainTest::ConnectToSink(const CMediaType &inputType) { ConnectChain(inputType, sinkFilter_.Get()); }

void MuxChainTest::ConnectChain(const CMediaType &inputType, IBaseFilter *downstream) {
  source_ = new CScriptedSource(inputType, 4096, 0);
  Hold(source_, &sourceFilter_);
  // Borrowed: the fixture's ComPtr keeps the filter alive, and TearDown clears this pointer once
  // that is released.
  downstream_ = downstream;
  ComPtr<IPin> sourceOut, muxIn, muxOut, downstreamIn;
  ASSERT_EQ(source_->OutputPin()->Connect(Pin(muxFilter_.Get(), PINDIR_INPUT, &muxIn), nullptr), S_OK);
  ASSERT_EQ(Pin(muxFilter_.Get(), PINDIR_OUTPUT, &muxOut)->Connect(Pin(downstream, PINDIR_INPUT, &downstreamIn),
                                                                    nullptr),
            S_OK);
}

HRESULT MuxChainTest::Pause() {
  // Only the end that was connected takes part; before any connection the writer stands in.
  return PauseChain({sourceFilter_.Get(), muxFilter_.Get(), downstream_ ? downstream_ : writerFilter_.Get()});
}

HRESULT MuxChainTest::Stop() {
  // Names both possible ends, so stopping does not depend on which one was connected.
  return StopChain({sourceFilter_.Get(), muxFilter_.Get(), writerFilter_.Get(), sinkFilter_.Get()});
}

HRESULT MuxChainTest::Send(const Bytes &frame, int startMs, int stopMs, const AM_MEDIA_TYPE *carried,
                           const LONGLONG *mediaTimes) {
  REFERENCE_TIME start = startMs * 10000LL, stop = stopMs * 10000LL;
  // A negative start makes the sample untimed: both pointers go as null and `stopMs` is ignored.
  bool timed = startMs >= 0;
  return source_->Send(frame.data(), static_cast<LONG>(frame.size()), timed ? &start : nullptr,
                       timed ? &stop : nullptr, carried, mediaTimes);
}

double MuxChainTest::Progress() {
  ComPtr<IProgressPosition> progress;
  // Stays -1 when the mux lacks the interface, which no real position can be mistaken for.
  double seconds = -1;
  if (SUCCEEDED(muxFilter_->QueryInterface(IID_IProgressPosition, progress.OutVoid()))) progress->GetPosition(&seconds);
  return seconds;
}
