// What the export filter's tests share: COM references, media types, an
// engine that records what the pins hand it, a directory of the test's own
// and a look at a written FLC file's header.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/base/ComPtr.h"
#include "qtexport/QuickTimeExportFilter.h"
#include "tests/windows/common/ScriptedSource.h"
#include "tests/windows/common/TestGraph.h"
#include "tests/windows/common/VideoTypes.h"
#include "tests/windows/common/WindowsTestSupport.h"

// The interface `iid` of any COM object, referenced; null when it has none.
template <class Interface>
HRESULT Query(IUnknown *object, REFIID iid, ComPtr<Interface> *out) {
  return object->QueryInterface(iid, out->OutVoid());
}

CMediaType AudioType(WORD formatTag, DWORD sampleRate, WORD channels, WORD bitsPerSample);

struct DeliveredSample {
  double startSeconds;
  double stopSeconds;
  uint32_t length;
};

struct AppliedVideoFormat {
  uint16_t width = 0;
  uint16_t height = 0;
  bool topDown = false;
  double frameRate = -1;
  VideoFormatCode formatCode = 0;
};

// The real engine, noting what reaches it.
class CRecordingEngine : public CQuickTimeExport2 {
 public:
  bool Open() override;
  void SetVideoFormat(uint16_t width, uint16_t height, bool topDown, double frameRate,
                      VideoFormatCode formatCode) override;
  bool DeliverVideo(const void *data, uint32_t length, double startSeconds, double stopSeconds) override;

  int Opens() const;
  AppliedVideoFormat LastVideoFormat() const;
  std::vector<DeliveredSample> VideoSamples() const;

 private:
  mutable std::mutex mutex_;
  int opens_ = 0;
  AppliedVideoFormat lastVideoFormat_;
  std::vector<DeliveredSample> videoSamples_;
};

// The export filter on a recording engine.
class CObservedExportFilter : public CQuickTimeExportFilter {
 public:
  CObservedExportFilter() : CQuickTimeExportFilter(nullptr) {}
  CRecordingEngine *Recorder() { return static_cast<CRecordingEngine *>(GetEngine()); }

 protected:
  CQuickTimeExport2 *CreateEngine() override { return new CRecordingEngine(); }
};

IPin *FindPin(IBaseFilter *filter, const wchar_t *name, ComPtr<IPin> *out);

// A directory of the test's own under the temporary directory, removed
// with everything in it.
class CTempDirectory {
 public:
  CTempDirectory();
  ~CTempDirectory();
  std::wstring Wide(const wchar_t *name) const { return path_ + L"\\" + name; }
  std::string Narrow(const wchar_t *name) const;

 private:
  std::wstring path_;
};

bool FileExists(const std::wstring &path);
// The file's bytes ("" when it cannot be read).
std::string FileBytes(const std::wstring &path);

// The fields of an FLC file's header; `valid` when the file starts with one.
struct FlcHeader {
  bool valid = false;
  int frames = 0;
  int width = 0;
  int height = 0;
  uint32_t speedMs = 0;
};
FlcHeader ReadFlcHeader(const std::wstring &path);

// A directory of the test's own, COM, and a graph that holds the export
// filter on a recording engine.
class ExportFilterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // A scripted source of `type` in the graph, connected to the filter's
  // pin of that name; null (with a test failure) when it cannot connect.
  CScriptedSource *ConnectSource(const CMediaType &type, LONG bufferBytes, REFERENCE_TIME duration,
                                 const wchar_t *pin);
  // The filter's pin of that name (alive as long as the filter).
  IPin *Pin(const wchar_t *name);

  CTempDirectory directory_;
  CTestGraph graph_;
  CObservedExportFilter *filter_ = nullptr;
  ComPtr<IBaseFilter> base_;

 private:
  std::vector<std::unique_ptr<ComPtr<IBaseFilter>>> sources_;
};
