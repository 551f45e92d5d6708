#include "tools/host/FlcGraph.h"

#include <cstdio>

#include "animux/QuickTimeExportInterfaces.h"
#include "tools/host/ConsoleInterruption.h"
#include "tools/host/GraphPlumbing.h"
#include "tools/host/HostOutput.h"
#include "tools/host/ProgressLine.h"
#include "tools/host/Utf8Text.h"

namespace {

const DWORD kPollMilliseconds = 100;
// Progress that stands still this long means the inputs have ended short
// of the duration (or nothing arrives any more).
const DWORD kStallMilliseconds = 10000;
// Progress within this of the duration counts as the end.
const LONGLONG kEndTolerance = 10000;  // 1 ms

// A failure the filter or the graph reported (EC_ERRORABORT), or S_OK.
HRESULT ReportedFailure(IMediaEvent *events) {
  HRESULT failure = S_OK;
  LONG code;
  LONG_PTR first, second;
  while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
    if ((code == EC_ERRORABORT || code == EC_ERRORABORTEX) && SUCCEEDED(failure)) {
      failure = static_cast<HRESULT>(first);
    }
    events->FreeEventParams(code, first, second);
  }
  return failure;
}

std::string ExportFailure(const FlcJob &job, HRESULT hr) {
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)) {
    return Failure("the file reached the FLC format's limits (65535 frames, 4 GiB) and was ended there", hr);
  }
  return WriteFailure(Narrow(job.outputPath), hr);
}

// Connects the splitter's first video stream to "Video In" and its first
// audio stream to "Audio In", through whatever converters the graph
// inserts. A stream whose type the splitter does not say is tried as both.
bool ConnectStreams(IGraphBuilder *graph, IBaseFilter *splitter, IBaseFilter *exporter, FlcResult *result,
                    std::string *error) {
  ComPtr<IPin> videoIn, audioIn;
  if (FAILED(exporter->FindPin(L"Video In", videoIn.Out())) || FAILED(exporter->FindPin(L"Audio In", audioIn.Out()))) {
    *error = "the export filter has no \"Video In\" and \"Audio In\" pins";
    return false;
  }
  HRESULT hr = ConnectFirstStream(graph, splitter, videoIn.Get(), MEDIATYPE_Audio);
  if (FAILED(hr)) {
    *error = hr == VFW_E_NOT_FOUND
                 ? "the input has no video stream"
                 : VideoConnectionFailure("\"Video In\"", hr);
    return false;
  }
  // Audio that cannot become PCM is left out: the FLC has no sound.
  result->audio = SUCCEEDED(ConnectFirstStream(graph, splitter, audioIn.Get(), MEDIATYPE_Video));
  return true;
}

// The video's duration in 100 ns units, through the export filter's own
// seeking (bound to the pin that carries the progress); 0 if unknown.
LONGLONG Duration(IBaseFilter *exporter) {
  ComPtr<IMediaSeeking> seeking;
  LONGLONG duration = 0;
  if (FAILED(exporter->QueryInterface(IID_IMediaSeeking, seeking.OutVoid())) ||
      FAILED(seeking->GetDuration(&duration))) {
    return 0;
  }
  return duration;
}

// Polls until the progress reaches the duration, stands still or a Ctrl-C
// comes; false with a message on an error event.
bool WaitForInputs(IMediaEvent *events, IProgressPosition *progress, LONGLONG duration, const FlcJob &job,
                   FlcResult *result, std::string *error) {
  CProgressLine line(progress, kPollMilliseconds, job.progress, duration / 1e7, 0);
  while (!ConsoleInterruptionExitCode()) {
    Sleep(kPollMilliseconds);
    HRESULT failure = ReportedFailure(events);
    if (FAILED(failure)) {
      *error = ExportFailure(job, failure);
      return false;
    }
    const double seconds = line.Poll();
    result->seconds = seconds;
    const bool reachedEnd = duration > 0 && seconds * 1e7 + kEndTolerance >= duration;
    if (reachedEnd || line.StalledFor() >= kStallMilliseconds) return true;
  }
  return true;
}

}  // namespace

bool RunFlcGraph(const FlcJob &job, FlcResult *result, std::string *error) {
  ComPtr<IGraphBuilder> graph;
  if (!CreateFilterGraph(&graph, error)) return false;

  ComPtr<IBaseFilter> reader, splitter, exporter;
  if (!OpenAviFile(graph.Get(), job.inputPath, &reader, &splitter, error)) return false;
  HRESULT hr =
      CoCreateInstance(CLSID_QuickTimeExport, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, exporter.OutVoid());
  if (FAILED(hr)) {
    *error = Failure("cannot create \"Norvane QT FLC Export\" (is animux.ax registered?)", hr);
    return false;
  }

  ComPtr<IFileSinkFilter> sink;
  ComPtr<IQuickTimeExportSettings> settings;
  ComPtr<IProgressPosition> progress;
  hr = exporter->QueryInterface(IID_IFileSinkFilter, sink.OutVoid());
  if (SUCCEEDED(hr)) hr = exporter->QueryInterface(IID_IQuickTimeExportSettings, settings.OutVoid());
  if (SUCCEEDED(hr)) {
    hr = sink->SetFileName(job.writePath.c_str(), nullptr);
    if (FAILED(hr)) {
      *error = WriteFailure(Narrow(job.outputPath), hr);
      return false;
    }
  }
  if (SUCCEEDED(hr) && job.quality >= 0) hr = settings->SetQuality(job.quality);
  if (SUCCEEDED(hr) && job.bitsPerSecond >= 0) hr = settings->SetVideoDataRate(job.bitsPerSecond);
  if (FAILED(hr)) {
    *error = Failure("cannot set up the export", hr);
    return false;
  }

  if (!AddFilters(graph.Get(), {{exporter.Get(), L"Norvane QT FLC Export"}}, error)) return false;
  if (!ConnectStreams(graph.Get(), splitter.Get(), exporter.Get(), result, error)) return false;
  // Asked once connected: the filter's progress follows Video In from now on.
  hr = exporter->QueryInterface(IID_IProgressPosition, progress.OutVoid());
  if (FAILED(hr)) {
    *error = Failure("the export filter does not report progress", hr);
    return false;
  }
  const LONGLONG duration = Duration(exporter.Get());

  return RunGraph(
      graph.Get(), {reader.Get(), splitter.Get(), exporter.Get()},
      "cannot start the export (is the output name longer than 255 bytes?)",
      [&](IMediaEvent *events, std::string *failure) {
        return WaitForInputs(events, progress.Get(), duration, job, result, failure);
      },
      // An export that ends only at Stop reports its failure then.
      [&job](IMediaEvent *events, std::string *failure) {
        HRESULT reported = ReportedFailure(events);
        if (FAILED(reported)) {
          *failure = ExportFailure(job, reported);
          return false;
        }
        return true;
      },
      error);
}
