// A scripted data source for export tests: it answers its samples in order
// and then `endResult` (eofErr unless a test says otherwise), and logs every
// property question and data request.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/quicktime/QuickTime.h"
#include "tests/quicktime/ExportHelpers.h"

// One data request as it was answered. propertiesBefore is the length of FakeLog::properties at
// that moment, so a test can tell which questions came ahead of the request.
struct FakeRequest {
  const void *source;
  TimeValue requestedTime;
  TimeScale scale;
  OSErr answer;
  size_t propertiesBefore;  // properties asked before this request
};

struct FakeLog {
  std::vector<std::string> properties;  // "name:type" in asking order
  std::vector<FakeRequest> requests;
};

// Hands its own address to the exporter and owns the description handle, so it can't be copied and
// must outlive the exporter's use of it. Sources that share one FakeLog show their order relative
// to each other.
class FakeSource {
 public:
  struct Sample {
    TimeValue time, duration;
    int32_t count;
  };

  FakeSource(std::string sourceName, OSType sourceType, TimeScale sourceScale,
             std::vector<Sample> sourceSamples, FakeLog *sourceLog)
      : name(std::move(sourceName)),
        type(sourceType),
        scale(sourceScale),
        samples(std::move(sourceSamples)),
        log(sourceLog) {
    // The default member values are set before this body runs, so a video source gets 8 x 6 x 4 =
    // 192 bytes. Changing width or height later changes the answers in Property, not the
    // description or the pixels.
    if (type == kVideoMediaType) {
      description = NewBgraDescription(width, height);
      pixels.assign(size_t(width) * height * 4, 0);
    } else {
      description = NewHandleClear(int32_t(sizeof(SoundDescription)));
    }
  }
  ~FakeSource() { DisposeHandle(description); }
  FakeSource(const FakeSource &) = delete;
  FakeSource &operator=(const FakeSource &) = delete;

  // Video frames of `count` samples of 3600 (25 per second at 90000).
  static std::vector<Sample> Frames(int count) {
    std::vector<Sample> result;
    for (int i = 0; i < count; ++i) result.push_back({i * 3600, 3600, 1});
    return result;
  }
  // Sound chunks of 4410 samples (a tenth of a second at 44100).
  static std::vector<Sample> Chunks(int count) {
    std::vector<Sample> result;
    for (int i = 0; i < count; ++i) result.push_back({i * 4410, 1, 4410});
    return result;
  }

  ComponentResult AddTo(ComponentInstance exporter) {
    return MovieExportAddDataSource(exporter, type, scale, nullptr, Property, Data, this);
  }

  static OSErr Property(void *refCon, int32_t, OSType property, void *value) {
    auto *self = static_cast<FakeSource *>(refCon);
    // The code is unpacked from the high byte down, so 'sptl' asked of a source named v is logged
    // as v:sptl.
    char code[5] = {char(property >> 24), char(property >> 16), char(property >> 8), char(property), 0};
    self->log->properties.push_back(self->name + ":" + code);
    // Sizes are 16.16 fixed point: 8 becomes 524288. Other properties are logged and answered
    // noErr with value left untouched.
    if (property == kExportPropertyWidth) *static_cast<Fixed *>(value) = self->width << 16;
    if (property == kExportPropertyHeight) *static_cast<Fixed *>(value) = self->height << 16;
    return noErr;
  }

  static OSErr Data(void *refCon, MovieExportGetDataParams *params) {
    auto *self = static_cast<FakeSource *>(refCon);
    OSErr answer = self->Answer(params);
    self->log->requests.push_back(
        {self, params->requestedTime, self->scale, answer, self->log->properties.size()});
    // The hook runs after the answer is made and logged, so what it changes in the script counts
    // from the next request on.
    if (self->onRequest) self->onRequest(self);
    return answer;
  }

  int Requests() const {
    int n = 0;
    for (const FakeRequest &r : log->requests) n += r.source == this;
    return n;
  }

  std::string name;
  OSType type;
  TimeScale scale;
  std::vector<Sample> samples;
  FakeLog *log;
  OSErr endResult = eofErr;
  int width = 8, height = 6;
  std::vector<char> pixels;
  SampleDescriptionHandle description = nullptr;
  size_t next = 0;
  void (*onRequest)(FakeSource *) = nullptr;
  void *context = nullptr;

 private:
  OSErr Answer(MovieExportGetDataParams *params) {
    // next stays put at the end, so a further request gets endResult again, with params untouched.
    if (next >= samples.size()) return endResult;
    const Sample &s = samples[next++];
    if (type == kVideoMediaType) {
      // next has already moved on, so the frames are filled with 40, 80, 120 and so on, kept to a
      // byte (the seventh is 280 - 256 = 24); neighbouring frames thus differ.
      std::memset(pixels.data(), int(next * 40), pixels.size());
      params->dataPtr = pixels.data();
      params->dataSize = int32_t(pixels.size());
    } else {
      pixels.assign(size_t(s.count) * 4, 0);
      params->dataPtr = pixels.data();
      params->dataSize = int32_t(pixels.size());
    }
    params->actualTime = s.time;
    params->durationPerSample = s.duration;
    params->actualSampleCount = s.count;
    params->desc = description;
    params->descType = type;
    params->descSeed = 1;
    return noErr;
  }
};
