// A host built from the release alone: an AVI through the system's file
// source and AVI splitter into "Norvane QT FLC Export" ("Video In"), as the
// release's README tells; the C side checks the three filters' interfaces.
// The export sends no EC_COMPLETE: the host polls its position and stops
// the graph once it is within 1 ms of the duration (it ends a hair short:
// 2.9999999 s of 3.0 s), or once it has stood still for five seconds.
//   dist-host INPUT.avi OUT.flc
#include <windows.h>
#include <dshow.h>

#include <cstdio>

#include "animux/animux.h"

// C linkage lets the linker match this name with a function compiled as C. A non-zero result lets
// wmain go on to the export.
extern "C" int CheckSurfaceFromC(void);

namespace {

// Takes the pointer by reference and clears it, so a pointer that was never obtained can be passed
// and a released one can be used again.
template <typename T>
void Release(T *&object) {
  if (object) object->Release();
  object = nullptr;
}

IPin *FirstPin(IBaseFilter *filter, PIN_DIRECTION wanted) {
  IEnumPins *pins = nullptr;
  IPin *pin = nullptr, *found = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  // Each pin that Next hands out carries a reference. The matching pin keeps it for the caller,
  // who must release it; the others give it back at once.
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) found = pin;
    else pin->Release();
  }
  pins->Release();
  return found;
}

bool MakeFlc(const wchar_t *input, const wchar_t *output) {
  IGraphBuilder *graph = nullptr;
  IBaseFilter *reader = nullptr, *splitter = nullptr, *exporter = nullptr;
  IFileSourceFilter *source = nullptr;
  IFileSinkFilter *sink = nullptr;
  IQuickTimeExportSettings *settings = nullptr;
  IProgressPosition *progress = nullptr;
  IMediaSeeking *seeking = nullptr;
  IMediaControl *control = nullptr;
  IPin *out = nullptr, *in = nullptr, *videoIn = nullptr;
  LONGLONG duration = 0;
  // The chain stops at the first failure and leaves the later pointers null, which the releases at
  // the end allow for. Its order matters: a filter must exist before it is queried, and both
  // filters must be in the graph before their pins are connected.
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                       reinterpret_cast<void **>(&graph))) &&
            SUCCEEDED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       reinterpret_cast<void **>(&reader))) &&
            SUCCEEDED(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       reinterpret_cast<void **>(&splitter))) &&
            SUCCEEDED(CoCreateInstance(CLSID_QuickTimeExport, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       reinterpret_cast<void **>(&exporter))) &&
            SUCCEEDED(reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&source))) &&
            SUCCEEDED(source->Load(input, nullptr)) &&
            SUCCEEDED(exporter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void **>(&sink))) &&
            SUCCEEDED(sink->SetFileName(output, nullptr)) &&
            SUCCEEDED(exporter->QueryInterface(IID_IQuickTimeExportSettings, reinterpret_cast<void **>(&settings))) &&
            SUCCEEDED(settings->SetQuality(75)) && SUCCEEDED(graph->AddFilter(reader, L"Source")) &&
            SUCCEEDED(graph->AddFilter(splitter, L"AVI Splitter")) &&
            SUCCEEDED(graph->AddFilter(exporter, L"Norvane QT FLC Export")) &&
            (out = FirstPin(reader, PINDIR_OUTPUT)) && (in = FirstPin(splitter, PINDIR_INPUT)) &&
            SUCCEEDED(graph->ConnectDirect(out, in, nullptr)) &&
            SUCCEEDED(exporter->FindPin(L"Video In", &videoIn));
  if (ok) {
    // The splitter's first stream is the video.
    Release(out);
    // The variable held the reader's pin until the release above; overwriting it unreleased would
    // leak that reference. Unlike ConnectDirect, Connect may insert a decoder between the two pins
    // when they share no format.
    ok = (out = FirstPin(splitter, PINDIR_OUTPUT)) && SUCCEEDED(graph->Connect(out, videoIn)) &&
         SUCCEEDED(exporter->QueryInterface(IID_IProgressPosition, reinterpret_cast<void **>(&progress))) &&
         SUCCEEDED(exporter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&seeking))) &&
         SUCCEEDED(seeking->GetDuration(&duration)) && duration > 0 &&
         SUCCEEDED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control))) &&
         SUCCEEDED(control->Run());
  }
  if (ok) {
    // No EC_COMPLETE comes: poll until the position is within 1 ms of the
    // duration (it never quite reaches it), or stands still for five
    // seconds (the inputs ended short of it).
    double seconds = 0, last = -1;
    // The duration is in 100 ns units and the position in seconds, hence the factor 1e7. The 10000
    // units allow 1 ms of slack: a duration of 100000000 counts as reached at 9.999 s. Sleep
    // stands in the loop's step, so it runs after each poll and before the next test.
    for (int still = 0; seconds * 1e7 + 10000 < duration && still < 50; Sleep(100)) {
      progress->GetPosition(&seconds);
      // Any change of position resets the count. Since last starts at -1, a first reading of 0
      // counts as movement.
      still = seconds == last ? still + 1 : 0;
      last = seconds;
    }
    ok = SUCCEEDED(control->Stop());
    std::printf("C++: %.2f s of video exported\n", seconds);
  }
  // Reached on success and failure alike, so every reference is given back before wmain calls
  // CoUninitialize.
  Release(videoIn), Release(in), Release(out), Release(control), Release(seeking), Release(progress);
  Release(settings), Release(sink), Release(source), Release(exporter), Release(splitter), Release(reader);
  Release(graph);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dist-host INPUT.avi OUT.flc\n");
    return 2;
  }
  // The main thread waits with Sleep and pumps no messages, which a multithreaded apartment
  // allows.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  std::printf("animux %s\n", ANIMUX_VERSION_TEXT);
  // The export is not tried when the C check returns 0; either failure ends in exit code 1, while
  // wrong usage gives 2.
  const bool ok = CheckSurfaceFromC() && MakeFlc(argv[1], argv[2]);
  CoUninitialize();
  return ok ? 0 : 1;
}
