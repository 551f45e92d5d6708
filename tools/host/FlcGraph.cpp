#include "tools/host/FlcGraph.h"

#include <cstdio>

#include "animux/QuickTimeExportInterfaces.h"
#include "tools/host/ConsoleInterruption.h"
#include "tools/host/GraphPlumbing.h"
#include "tools/host/HostOutput.h"
#include "tools/host/InputDiagnosis.h"
#include "tools/host/ProgressLine.h"
#include "tools/host/ReadingWatchdog.h"
#include "tools/host/Utf8Text.h"

namespace {

const DWORD kPollMilliseconds = 100;
// Progress that stands still this long once frames have come means the
// inputs have ended short of the length.
const DWORD kStallMilliseconds = 10000;
// Before the first frame, a wait this long means that none will come.
const DWORD kStartMilliseconds = 60000;
// Progress within a frame, and at least this, of the length is the end.
const double kEndTolerance = 0.001;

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

// Connects the file's first video stream to "Video In" and its first
// audio stream to "Audio In", through whatever splitter, decoders and
// converters the graph inserts. A stream whose type the source does not
// say is tried as both.
bool ConnectStreams(IGraphBuilder *graph, IBaseFilter *source, const FlcJob &job, IBaseFilter *exporter,
                    VideoLength *length, FlcResult *result, std::string *error) {
  ComPtr<IPin> videoIn, audioIn;
  if (FAILED(exporter->FindPin(L"Video In", videoIn.Out())) || FAILED(exporter->FindPin(L"Audio In", audioIn.Out()))) {
    *error = "the export filter has no \"Video In\" and \"Audio In\" pins";
    return false;
  }
  if (FAILED(ConnectStream(graph, source, videoIn.Get(), MEDIATYPE_Audio))) {
    *error = VideoConnectionFailure(graph, source, job.inputPath, "\"Video In\"");
    return false;
  }
  *length = LengthOfVideo(graph, videoIn.Get());
  // Audio that cannot become PCM is left out: the FLC has no sound.
  result->audio = SUCCEEDED(ConnectStream(graph, source, audioIn.Get(), MEDIATYPE_Video));
  return true;
}

// Polls until the progress comes within a frame of the video's length,
// stands still once frames have come, or a Ctrl-C comes; false with a
// message on an error event or when no frame comes at all.
bool WaitForInputs(IMediaEvent *events, IProgressPosition *progress, const VideoLength &length,
                   const FlcJob &job, FlcResult *result, std::string *error) {
  CProgressLine line(progress, kPollMilliseconds, job.progress, length.seconds, length.frameSeconds);
  const double endTolerance = length.frameSeconds > kEndTolerance ? length.frameSeconds : kEndTolerance;
  while (!ConsoleInterruptionExitCode()) {
    Sleep(kPollMilliseconds);
    HRESULT failure = ReportedFailure(events);
    if (FAILED(failure)) {
      *error = ExportFailure(job, failure);
      return false;
    }
    const double seconds = line.Poll();
    result->seconds = seconds;
    if (length.seconds > 0 && seconds + endTolerance >= length.seconds) return true;
    // A decoder may take a while to start; a stream that has begun and
    // stands still has ended short of its length.
    if (seconds > 0 && line.StalledFor() >= kStallMilliseconds) return true;
    if (line.StalledFor() >= kStartMilliseconds) {
      *error = "no video frame arrived in a minute";
      return false;
    }
  }
  return true;
}

}  // namespace

bool RunFlcGraph(const FlcJob &job, FlcResult *result, std::string *error) {
  ComPtr<IGraphBuilder> graph;
  if (!CreateFilterGraph(&graph, error)) return false;

  ComPtr<IBaseFilter> source, exporter;
  if (!AddFileSource(graph.Get(), job.inputPath, &source, error)) return false;
  HRESULT hr =
      CoCreateInstance(CLSID_QuickTimeExport, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, exporter.OutVoid());
  if (FAILED(hr)) {
    *error = Failure("cannot create \"Norvane QT FLC Export\" (is animux.ax registered?)", hr);
    return false;
  }

  // The filter writes the temporary's handle: nothing opens it by name.
  ComPtr<IQuickTimeExportOutputFile> file;
  ComPtr<IQuickTimeExportSettings> settings;
  ComPtr<IProgressPosition> progress;
  hr = exporter->QueryInterface(IID_IQuickTimeExportOutputFile, file.OutVoid());
  if (SUCCEEDED(hr)) hr = exporter->QueryInterface(IID_IQuickTimeExportSettings, settings.OutVoid());
  if (SUCCEEDED(hr)) {
    hr = file->SetOutputFile(job.writeFile);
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
  VideoLength length;
  {
    CReadingWatchdog watchdog(job.inputPath);
    if (!ConnectStreams(graph.Get(), source.Get(), job, exporter.Get(), &length, result, error)) return false;
  }
  // Asked once connected: the filter's progress follows Video In from now on.
  hr = exporter->QueryInterface(IID_IProgressPosition, progress.OutVoid());
  if (FAILED(hr)) {
    *error = Failure("the export filter does not report progress", hr);
    return false;
  }

  bool ok = RunGraph(
      graph.Get(),
      "cannot start the export",
      [&](IMediaEvent *events, std::string *failure) {
        return WaitForInputs(events, progress.Get(), length, job, result, failure);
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
  if (ok && !ConsoleInterruptionExitCode()) WarnIfEndedShort(job.inputPath, result->seconds, length);
  return ok;
}
