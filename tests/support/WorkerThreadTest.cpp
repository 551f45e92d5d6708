#include "support/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include "tests/support/ThreadTestHelpers.h"
#ifndef _WIN32
#include "platform/win32/native/FaultInjection.h"
#endif

namespace {

// Holds ExecuteSelf until released, records what it saw, returns `result`.
class CHeldWorker : public CWorkerThread {
 public:
  explicit CHeldWorker(bool result) : result_(result), release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CHeldWorker() override { CloseHandle(release_); }

  bool ExecuteSelf(void *argument) override {
    WaitForSingleObject(release_, 10000);
    seenArgument = argument;
    ++runs;
    return result_;
  }
  void Release() { SetEvent(release_); }

  void *seenArgument = nullptr;
  int runs = 0;  // written by the worker, read once IsRunning is false

 private:
  bool result_;
  HANDLE release_;
};

TEST(WorkerThread, BaseWorkerIsIdleUntilStartedAndEndsAtOnce) {
  CWorkerThread worker;
  EXPECT_FALSE(worker.IsRunning());
  int argument = 0;
  EXPECT_NE(worker.Start(&argument), CWorkerThread::kStartFailed);
  EXPECT_TRUE(EventuallyTrue([&] { return !worker.IsRunning(); }));
}

TEST(WorkerThread, RunsWhileExecuteSelfWorksWhateverItReturns) {
  for (bool result : {true, false}) {
    SCOPED_TRACE(result);
    CHeldWorker worker(result);
    int argument = 0;
    EXPECT_EQ(worker.Start(&argument), 1u);  // created suspended, resumed once
    // Seen at once, although the worker is held before it finishes.
    EXPECT_TRUE(worker.IsRunning());
    worker.Release();
    ASSERT_TRUE(EventuallyTrue([&] { return !worker.IsRunning(); }));
    // What ExecuteSelf wrote is visible once the flag has dropped.
    EXPECT_EQ(worker.seenArgument, &argument);
    EXPECT_EQ(worker.runs, 1);
  }
}

TEST(WorkerThread, RefusesASecondStartWhileRunningAndRestartsAfterwards) {
  CHeldWorker worker(true);
  ASSERT_NE(worker.Start(nullptr), CWorkerThread::kStartFailed);
  EXPECT_EQ(worker.Start(nullptr), CWorkerThread::kStartFailed);
  EXPECT_TRUE(worker.IsRunning());
  worker.Release();
  ASSERT_TRUE(EventuallyTrue([&] { return !worker.IsRunning(); }));
  ASSERT_NE(worker.Start(nullptr), CWorkerThread::kStartFailed);
  ASSERT_TRUE(EventuallyTrue([&] { return !worker.IsRunning(); }));
  EXPECT_EQ(worker.runs, 2);
}

#ifndef _WIN32
TEST(WorkerThread, ReportsAThreadThatCannotBeCreated) {
  CHeldWorker worker(true);
  win32native::FailThreadCreations(1);
  EXPECT_EQ(worker.Start(nullptr), CWorkerThread::kStartFailed);
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(worker.runs, 0);
  // The refusal was the operating system's: the next start works.
  worker.Release();
  ASSERT_NE(worker.Start(nullptr), CWorkerThread::kStartFailed);
  ASSERT_TRUE(EventuallyTrue([&] { return !worker.IsRunning(); }));
  EXPECT_EQ(worker.runs, 1);
}
#endif

#ifdef _WIN32
// What a thread still does after its entry routine has dropped the flag:
// the runtime's thread-exit work (here a thread-local object's destructor,
// which takes its time) runs before the thread has ended.
std::atomic<bool> threadEnded{false};
struct CSlowThreadEnd {
  ~CSlowThreadEnd() {
    Sleep(100);
    threadEnded = true;
  }
};

class CWorkerWithSlowEnd : public CWorkerThread {
 public:
  bool ExecuteSelf(void *) override {
    static thread_local CSlowThreadEnd end;
    (void)&end;
    return true;
  }
};

// The entry routine is this module's code: a host may unload the module
// once the last object is gone, so the object outlives its thread.
TEST(WorkerThread, ItsThreadHasEndedOnceTheObjectIsGone) {
  threadEnded = false;
  {
    CWorkerWithSlowEnd worker;
    ASSERT_NE(worker.Start(nullptr), CWorkerThread::kStartFailed);
    ASSERT_TRUE(EventuallyTrue([&] { return !worker.IsRunning(); }));
  }
  EXPECT_TRUE(threadEnded.load());
}
#endif

}  // namespace
