// Shared pieces of the export tests: short waits, an FLC exporter instance,
// frames with recognisable bytes and a request made from another thread.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif
#include "platform/quicktime/QuickTime.h"
#include "qtexport/ExportTimings.h"
#include "support/WorkerThread.h"
#include "tests/support/ThreadTestHelpers.h"

// Every wait of the product shortened to a millisecond or so.
inline CExportTimings ShortTimings() {
  CExportTimings timings;
  timings.waitSlice = 1;
  timings.requestTimeOut = 100;
  timings.backPressureSleep = 1;
  timings.closeFirstSleep = 1;
  timings.closePoll = 1;
  timings.prefillPoll = 1;
  return timings;
}

// An instance of the movie exporter for FLC, found as the engine finds it.
class CFlcExporter {
 public:
  CFlcExporter() {
    const ComponentDescription description = {kMovieExportComponentType, kFlcFileType, 0,
                                              kCanMovieExportFromProcedures, kCanMovieExportFromProcedures};
    instance_ = OpenComponent(FindNextComponent(nullptr, &description));
  }
  ~CFlcExporter() { CloseComponent(instance_); }
  ComponentInstance Get() const { return instance_; }

 private:
  ComponentInstance instance_;
};

// A picture whose every byte tells its row and column: (row * 7 + column) & 0xFF.
inline std::vector<uint8_t> NumberedRows(uint32_t rowBytes, uint32_t rows, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(rowBytes * rows);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < rowBytes; ++c) bytes[r * rowBytes + c] = static_cast<uint8_t>(r * 7 + c + seed);
  return bytes;
}

// Runs one call on a thread of its own, so that a test can tell whether it
// is still waiting, and collects its result.
template <typename Call>
class CCallThread : public CWorkerThread {
 public:
  explicit CCallThread(Call call) : call_(call) {}
  bool ExecuteSelf(void *) override {
    result = call_();
    return true;
  }
  bool Finished(DWORD milliseconds = 10000) {
    return EventuallyTrue([this] { return !IsRunning(); }, milliseconds);
  }
  decltype(std::declval<Call>()()) result{};

 private:
  Call call_;
};

template <typename Call>
std::unique_ptr<CCallThread<Call>> StartCall(Call call) {
  std::unique_ptr<CCallThread<Call>> thread(new CCallThread<Call>(call));
  thread->Start(nullptr);
  return thread;
}

// A file name of the running test's own, so that tests run at the same time
// (in parallel, or by other builds on the machine) never share a file.
inline std::string TestPath(const char *name) {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "animux-" + std::to_string(getpid()) + "-" + test->name() + "-" + name;
}
