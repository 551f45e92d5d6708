// What the mux's Windows tests share: GIF frames and the
// stream the portable writer makes of them, the host's stream writer noting
// each sample it writes, and a chain source -> mux -> writer driven by the
// test without a graph.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gifmux/AnimatedGifMuxFilter.h"
#include "platform/dshow/base/ComPtr.h"
#include "tests/windows/common/ScriptedSource.h"
#include "tests/windows/common/WindowsTestSupport.h"
#include "tools/host/StreamWriterFilter.h"

typedef std::vector<uint8_t> Bytes;

// 2 x 2 single-image GIF files (Pillow's encoding) of one colour each.
Bytes RedFrame();
Bytes BlueFrame();
// The frame with a comment extension of `bytes` characters before its image:
// a bigger first frame with the same picture.
Bytes WithComment(const Bytes &frame, size_t bytes);

// A sample's times in milliseconds (an untimed sample counts as 0 to 0).
struct SampleMs {
  int start;
  int stop;
};

// What the portable writer makes of the frames, with these sample times:
// the bytes of every frame the writer takes, then the trailer when
// `finished`.
Bytes ExpectedStream(const std::vector<Bytes> &frames, const std::vector<SampleMs> &times, bool loop,
                     bool finished);

// MEDIATYPE_Video / MEDIASUBTYPE_GifFrame with a VIDEOINFOHEADER of that
// size (negative height: top-down).
CMediaType GifFrameType(LONG width, LONG height);

struct WrittenSample {
  bool positioned;
  uint64_t position;
  uint32_t length;
};

// The host's stream writer, noting the samples it writes.
class CRecordingWriter : public CStreamWriterFilter {
 public:
  HRESULT WriteSample(bool positioned, uint64_t position, const BYTE *data, uint32_t length) override;
  std::vector<WrittenSample> Samples();

 private:
  CCriticalSection samplesLock_;
  std::vector<WrittenSample> samples_;
};

// A file name of the test's own in the temporary directory, removed at the
// end.
class CTempFile {
 public:
  CTempFile();
  ~CTempFile();
  const std::wstring &Path() const { return path_; }
  Bytes Read() const;

 private:
  std::wstring path_;
};

// COM for the test's thread, the mux, and a chain scripted source -> mux ->
// recording writer that the test connects, starts and stops itself.
class MuxChainTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Connects source -> mux -> writer; the source's buffers hold 4 KiB.
  void Connect(const CMediaType &inputType);
  // Pauses the writer, then the mux, then the source; stops them upstream
  // first.
  HRESULT Pause();
  HRESULT Stop();
  // One sample from `startMs` to `stopMs`; untimed when startMs is negative.
  HRESULT Send(const Bytes &frame, int startMs, int stopMs);
  double Progress();

  CTempFile output_;
  ComPtr<IBaseFilter> muxFilter_;
  CScriptedSource *source_ = nullptr;
  ComPtr<IBaseFilter> sourceFilter_;
  CRecordingWriter *writer_ = nullptr;
  ComPtr<IBaseFilter> writerFilter_;

 private:
  HRESULT com_ = E_FAIL;
};
