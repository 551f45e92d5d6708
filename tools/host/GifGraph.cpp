#include "tools/host/GifGraph.h"

#include <cstring>
#include <new>

#include "animux/GifFrameEncoderInterfaces.h"
#include "animux/AnimatedGifInterfaces.h"
#include "gifencoder/GifDitherSetting.h"
#include "gifmux/GifFrameMediaType.h"
#include "support/VideoInputFormat.h"
#include "tools/host/ConsoleInterruption.h"
#include "tools/host/GraphPlumbing.h"
#include "tools/host/HostOutput.h"
#include "tools/host/InputDiagnosis.h"
#include "tools/host/ProgressLine.h"
#include "tools/host/ReadingWatchdog.h"
#include "tools/host/StreamWriterFilter.h"
#include "tools/host/Utf8Text.h"

namespace {

// Seconds without progress after which the run counts as stalled.
const int kStallSeconds = 60;
const DWORD kPollMilliseconds = 100;

// Reads the graph's events until it completes (or a Ctrl-C comes); false
// with a message on an error event or when the progress stalls. Events are read with GetEvent,
// not WaitForCompletion: the latter does not return on EC_ERRORABORT under
// every runtime, which left a failed write waiting for the stall check.
bool WaitForGraph(IMediaEvent *events, IProgressPosition *progress, const GifJob &job, const VideoLength &length,
                  std::string *error) {
  CProgressLine line(progress, kPollMilliseconds, job.progress, length.seconds, length.frameSeconds);
  while (!ConsoleInterruptionExitCode()) {
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    HRESULT hr = events->GetEvent(&code, &first, &second, kPollMilliseconds);
    line.Poll();
    if (hr == S_OK) {
      events->FreeEventParams(code, first, second);
      if (code == EC_COMPLETE) return true;
      if (code == EC_ERRORABORT || code == EC_ERRORABORTEX || code == EC_USERABORT) {
        *error = Failure("the graph stopped with an error event",
                         code == EC_USERABORT ? E_ABORT : static_cast<HRESULT>(first));
        return false;
      }
      continue;
    }
    if (hr != E_ABORT) {
      *error = Failure("waiting for the graph failed", hr);
      return false;
    }
    if (line.StalledFor() >= kStallSeconds * 1000) {
      *error = "the graph made no progress for a minute";
      return false;
    }
  }
  return true;
}

}  // namespace

bool GifFrameMediaType(const std::vector<FrameBytes> &frames, REFERENCE_TIME frameDuration, CMediaType *type) {
  const FrameBytes *first = nullptr;
  for (const FrameBytes &frame : frames) {
    if (frame.size() >= 10 && std::memcmp(frame.data(), "GIF", 3) == 0) {
      first = &frame;
      break;
    }
  }
  if (!first) return false;
  // Whole pictures, each file its own.
  return MakeGifFrameMediaType((*first)[6] | ((*first)[7] << 8), (*first)[8] | ((*first)[9] << 8), frameDuration,
                               false, type);
}

namespace {

// The host's push source of the job's GIF frames, in the graph.
bool AddFrameSource(IGraphBuilder *graph, const GifJob &job, ComPtr<IBaseFilter> *frames, std::string *error) {
  CMediaType frameType;
  if (!GifFrameMediaType(job.frames, job.clock.AverageDuration(), &frameType)) {
    *error = "none of the frames is a GIF file";
    return false;
  }
  auto *pushSource = new (std::nothrow) CFramePushSource(frameType, job.frames, job.clock);
  if (!pushSource) {
    *error = "out of memory";
    return false;
  }
  pushSource->NonDelegatingQueryInterface(IID_IBaseFilter, frames->OutVoid());
  return AddFilters(graph, {{frames->Get(), L"Frames"}}, error);
}

// The GIF the options make of the video the encoder's input is connected
// with, as messages name it ("a GIF of 320x240"; empty when the video's
// size is not known); false with a message when it is larger than GIF
// allows.
bool NameGif(IPin *encoderIn, const GifEncoderOptions &options, std::string *gif, std::string *error) {
  CMediaType type;
  VideoInputFormat format;
  if (FAILED(encoderIn->ConnectionMediaType(&type)) || !ReadVideoInputFormat(type, &format)) return true;
  int width, height;
  if (!FitGifSize(options, format.width, format.height, &width, &height, error)) return false;
  *gif = "a GIF of " + std::to_string(width) + "x" + std::to_string(height);
  return true;
}

// The options given to the frame encoder through IGifFrameEncoderSettings3;
// with none given, it keeps its defaults and is not asked for it. False
// with a message, a size it cannot make named as the GIF.
bool SetEncoderOptions(IBaseFilter *encoder, const GifEncoderOptions &options, const std::string &gif,
                       std::string *error) {
  if (!options.outputWidth && !options.outputHeight && !options.capRate && options.dither == GifDither::none)
    return true;
  ComPtr<IGifFrameEncoderSettings3> settings;
  HRESULT hr = encoder->QueryInterface(IID_IGifFrameEncoderSettings3, settings.OutVoid());
  if (FAILED(hr)) {
    *error = Failure("the frame encoder has no size, frame-rate cap or dither", hr);
    return false;
  }
  hr = settings->SetOutputSize(options.outputWidth, options.outputHeight);
  if (FAILED(hr)) {
    *error = Failure(("the frame encoder cannot make " + (gif.empty() ? "a GIF of that size" : gif)).c_str(), hr);
    return false;
  }
  if (options.capRate) {
    int64_t numerator, denominator;
    options.cap.Rate(&numerator, &denominator);
    hr = settings->SetMaxFrameRate(static_cast<LONG>(numerator), static_cast<LONG>(denominator));
  }
  if (SUCCEEDED(hr)) hr = settings->SetDither(GifDitherSetting(options.dither));
  if (FAILED(hr)) {
    *error = Failure("cannot set the frame encoder's frame-rate cap or dither", hr);
    return false;
  }
  return true;
}

// The file's source -> whatever the graph inserts -> "Norvane GIF Frame
// Encoder" for the job's video file, in the graph, the video's length and
// the GIF it makes (NameGif).
bool AddVideoEncoder(IGraphBuilder *graph, const GifJob &job, ComPtr<IBaseFilter> *encoder, VideoLength *length,
                     std::string *gif, std::string *error) {
  ComPtr<IBaseFilter> source;
  if (!AddFileSource(graph, job.videoPath, &source, error)) return false;
  HRESULT hr =
      CoCreateInstance(CLSID_GifFrameEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, encoder->OutVoid());
  if (FAILED(hr)) {
    *error = Failure("cannot create \"Norvane GIF Frame Encoder\" (is animux.ax registered?)", hr);
    return false;
  }
  // Later frames keep the first palette while it serves: the mux, asked to
  // share the stream's table, then writes them without one of their own.
  ComPtr<IGifFrameEncoderSettings2> settings;
  hr = (*encoder)->QueryInterface(IID_IGifFrameEncoderSettings2, settings.OutVoid());
  if (SUCCEEDED(hr) && job.quality >= 0) hr = settings->SetQuality(job.quality);
  if (SUCCEEDED(hr)) hr = settings->SetSharedColorTable(1);
  if (FAILED(hr)) {
    *error = Failure("cannot set up the frame encoder", hr);
    return false;
  }
  if (!AddFilters(graph, {{encoder->Get(), L"Norvane GIF Frame Encoder"}}, error)) return false;
  ComPtr<IPin> encoderIn;
  hr = FindPin(encoder->Get(), PINDIR_INPUT, encoderIn.Out());
  if (FAILED(hr)) {
    *error = Failure("the frame encoder has no input pin", hr);
    return false;
  }
  CReadingWatchdog watchdog(job.videoPath);
  if (FAILED(ConnectStream(graph, source.Get(), encoderIn.Get(), MEDIATYPE_Audio))) {
    *error = VideoConnectionFailure(graph, source.Get(), job.videoPath, "the frame encoder");
    return false;
  }
  *length = LengthOfVideo(graph, encoderIn.Get());
  // Set with the input connected, so that a size GIF cannot hold, or the
  // encoder cannot make, is said as such, not as a video the encoder
  // refuses or an output that does not connect.
  return NameGif(encoderIn.Get(), job.encoding, gif, error) &&
         SetEncoderOptions(encoder->Get(), job.encoding, *gif, error);
}

}  // namespace

bool RunGifGraph(const GifJob &job, std::string *error) {
  ComPtr<IGraphBuilder> graph;
  if (!CreateFilterGraph(&graph, error)) return false;

  // feeder: the filter whose output the mux takes. GIF frames come on a
  // clock of their own.
  ComPtr<IBaseFilter> feeder;
  VideoLength length;
  std::string gif;
  if (job.videoPath.empty()) {
    length.seconds = job.clock.Start(job.frames.size()) * 1e-7;
    length.frameSeconds = job.clock.AverageDuration() * 1e-7;
  }
  if (!(job.videoPath.empty() ? AddFrameSource(graph.Get(), job, &feeder, error)
                              : AddVideoEncoder(graph.Get(), job, &feeder, &length, &gif, error))) {
    return false;
  }

  ComPtr<IBaseFilter> mux;
  HRESULT hr = CoCreateInstance(CLSID_AnimatedGifMux, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, mux.OutVoid());
  if (FAILED(hr)) {
    *error = Failure("cannot create \"Norvane Animated Gif Mux\" (is animux.ax registered?)", hr);
    return false;
  }
  ComPtr<IAnimatedGifLoop> loop;
  ComPtr<IAnimatedGifSharedColorTable> sharing;
  ComPtr<IProgressPosition> progress;
  if (FAILED(mux->QueryInterface(IID_IAnimatedGifLoop, loop.OutVoid())) ||
      FAILED(mux->QueryInterface(IID_IAnimatedGifSharedColorTable, sharing.OutVoid())) ||
      FAILED(mux->QueryInterface(IID_IProgressPosition, progress.OutVoid()))) {
    *error = "the mux does not offer its loop, colour table and progress interfaces";
    return false;
  }
  loop->SetLoop(job.loop ? 1 : 0);
  // A later frame whose table repeats the stream's is written without it.
  sharing->SetShareColorTable(1);

  // The host's own writer, which writes the temporary's handle (nothing
  // opens it by name) and the trailer through its pin's IStream.
  ComPtr<IBaseFilter> writer;
  auto *ownWriter = new (std::nothrow) CStreamWriterFilter();
  hr = ownWriter ? ownWriter->NonDelegatingQueryInterface(IID_IBaseFilter, writer.OutVoid()) : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = ownWriter->SetOutputFile(job.writeFile);
  if (FAILED(hr)) {
    *error = Failure("cannot set up the stream writer", hr);
    return false;
  }

  if (!AddFilters(graph.Get(), {{mux.Get(), L"Norvane Animated Gif Mux"}, {writer.Get(), L"Stream Writer"}},
                  error)) {
    return false;
  }
  hr = ConnectFilters(graph.Get(), feeder.Get(), mux.Get());
  if (FAILED(hr)) {
    *error = Failure("cannot connect the frames to the mux", hr);
    return false;
  }
  hr = ConnectFilters(graph.Get(), mux.Get(), writer.Get());
  if (FAILED(hr)) {
    *error = Failure("cannot connect the mux to the stream writer", hr);
    return false;
  }

  // A frame too large for the memory there is fails the start: the GIF is named.
  const std::string startFailure = gif.empty() ? "cannot run the graph" : "cannot run the graph for " + gif;
  bool completed = RunGraph(
      graph.Get(), startFailure.c_str(),
      [&](IMediaEvent *events, std::string *failure) {
        return WaitForGraph(events, progress.Get(), job, length, failure);
      },
      nullptr, error);
  // The writer keeps its write failures (the trailer's too), which the mux
  // sees only as a failed delivery.
  if (FAILED(ownWriter->WriteResult())) {
    *error = WriteFailure(Narrow(job.outputPath), ownWriter->WriteResult());
    completed = false;
  }
  if (completed && !job.videoPath.empty() && !ConsoleInterruptionExitCode()) {
    double reached = 0;
    progress->GetPosition(&reached);
    WarnIfEndedShort(job.videoPath, reached, length);
  }
  return completed;
}
