// Assembly of one realistic 640x480 frame (a 256-colour table, ~25 KB of LZW
// data in full sub-blocks, as image encoders write it) into its place in the
// animated stream, against a plain memcpy of the same bytes measured in the
// same run. The ratio is printed at the end (goal: at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gifmux/AnimatedGifWriter.h"

namespace {

std::vector<uint8_t> MakeFrame(uint32_t lzwBytes) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 0x80, 0x02, 0xE0, 0x01, 0xF7, 0x00, 0x00};
  std::mt19937 random(42);
  for (int i = 0; i < 768; ++i)
    f.push_back(uint8_t(random()));
  const uint8_t control[] = {0x21, 0xF9, 0x04, 0x04, 0x04, 0x00, 0x00, 0x00};
  f.insert(f.end(), control, control + sizeof control);
  const uint8_t image[] = {0x2C, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 0x00, 0x08};
  f.insert(f.end(), image, image + sizeof image);
  for (uint32_t left = lzwBytes; left > 0;) {
    uint8_t n = uint8_t(left < 255 ? left : 255);
    f.push_back(n);
    for (int i = 0; i < n; ++i)
      f.push_back(uint8_t(random()));
    left -= n;
  }
  f.push_back(0x00);
  f.push_back(0x3B);
  return f;
}

const std::vector<uint8_t> &Frame() {
  static const std::vector<uint8_t> frame = MakeFrame(25000);
  return frame;
}

// later:0 is the first frame of a stream (header, looping block and all its
// blocks), later:1 a later frame (control extension and image). As in the
// filter, every sample gets a fresh output buffer.
void BM_AssembleFrame(benchmark::State &state) {
  const bool later = state.range(0) != 0;
  const std::vector<uint8_t> &frame = Frame();
  CAnimatedGifWriter writer;
  writer.SetLoop(1);
  ByteBuffer trailer;
  if (later)
    writer.AddFrame(frame.data(), uint32_t(frame.size()), trailer, 0, 400000);
  for (auto _ : state) {
    if (!later) {
      trailer.SetSize(0);
      writer.Finish(trailer);
    }
    ByteBuffer out;
    bool ok = writer.AddFrame(frame.data(), uint32_t(frame.size()), out, 0, 400000);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_AssembleFrame)->ArgName("later")->Arg(1)->Arg(0);

void BM_MemcpyFrame(benchmark::State &state) {
  const std::vector<uint8_t> &frame = Frame();
  std::vector<uint8_t> copy(frame.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_MemcpyFrame);

// Prints the usual console output, then each assembly's time over memcpy's
// (medians over the repetitions, when --benchmark_repetitions is given).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median)
        times_[run.run_name.str()].clear();
      if (median || run.run_type == Run::RT_Iteration)
        times_[run.run_name.str()].push_back(run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!times_.count("BM_MemcpyFrame"))
      return;
    double memcpyTime = Median(times_["BM_MemcpyFrame"]);
    std::printf("frame of %zu bytes\n", Frame().size());
    for (auto &entry : times_)
      if (entry.first != "BM_MemcpyFrame")
        std::printf("%s / memcpy = %.2f (goal <= 2)\n", entry.first.c_str(), Median(entry.second) / memcpyTime);
  }

private:
  static double Median(std::vector<double> &v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }

  std::map<std::string, std::vector<double>> times_;
};

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
