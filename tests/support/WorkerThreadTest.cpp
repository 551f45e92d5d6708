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

const DWORD kLimit = 20000;

// What a worker's own thread sees and does, kept outside the object (the
// argument of Start), since the object may be gone before the thread ends.
struct COwnThreadRun {
  enum Ending { kLetsGo, kDeletesTheObject };
  explicit COwnThreadRun(Ending how) : ending(how) {}
  const Ending ending;
  bool knewItself = false;
  CTestEvent letGo;    // the owner may reuse or delete the object
  CTestEvent release;  // the test lets the thread return
  CThreadEnd ended;
};

class COwnThreadWorker : public CWorkerThread {
 public:
  bool ExecuteSelf(void *argument) override {
    COwnThreadRun *run = static_cast<COwnThreadRun *>(argument);
    run->ended.WatchCurrentThread();
    run->knewItself = IsCurrentThread();
    if (run->ending == COwnThreadRun::kLetsGo) {
      LetGoOfCurrentThread();
    } else {
      delete this;
    }
    // The object is not touched from here on.
    run->letGo.Set();
    run->release.WaitFor(INFINITE);
    return true;
  }
};

TEST(WorkerThread, OnlyItsOwnThreadIsItsCurrentThread) {
  COwnThreadWorker worker;
  EXPECT_FALSE(worker.IsCurrentThread());
  COwnThreadRun run(COwnThreadRun::kLetsGo);
  ASSERT_NE(worker.Start(&run), CWorkerThread::kStartFailed);
  EXPECT_FALSE(worker.IsCurrentThread()) << "the starting thread";
  run.release.Set();
  EndTheRunIfStuck(run.ended.WaitFor(kLimit), "the worker's end");
  EXPECT_TRUE(run.knewItself);
  EXPECT_FALSE(worker.IsCurrentThread());
}

// An owner torn down by the work its worker does, on that thread: the
// thread cannot wait for itself to end. Let go of, or destroyed there, the
// object is free at once (a new start runs while the old thread is still
// returning) and the old thread ends by itself.
TEST(WorkerThread, LetGoOfOrDestroyedOnItsOwnThreadItNeverWaitsForItself) {
  for (COwnThreadRun::Ending ending : {COwnThreadRun::kLetsGo, COwnThreadRun::kDeletesTheObject}) {
    SCOPED_TRACE(ending == COwnThreadRun::kLetsGo ? "let go" : "destroyed");
    COwnThreadWorker *worker = new COwnThreadWorker;
    COwnThreadRun run(ending);
    ASSERT_NE(worker->Start(&run), CWorkerThread::kStartFailed);
    EndTheRunIfStuck(run.letGo.WaitFor(kLimit), "the worker to let go of its thread");
    if (ending == COwnThreadRun::kLetsGo) {
      EXPECT_FALSE(worker->IsRunning());
      COwnThreadRun next(COwnThreadRun::kDeletesTheObject);
      EXPECT_NE(worker->Start(&next), CWorkerThread::kStartFailed) << "refused while the old thread returns";
      next.release.Set();
      EndTheRunIfStuck(next.ended.WaitFor(kLimit), "the next worker's end");
    }
    run.release.Set();
    EndTheRunIfStuck(run.ended.WaitFor(kLimit), "the worker's end");
  }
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
