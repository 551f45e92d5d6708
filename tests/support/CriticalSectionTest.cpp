#include "support/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include "support/ScopedLock.h"
#include "support/WorkerThread.h"
#include "tests/support/ThreadTestHelpers.h"

namespace {

// Takes the lock on a thread of its own and records when it got it.
class CLockTaker : public CWorkerThread {
 public:
  bool ExecuteSelf(void *section) override {
    CScopedLock hold(static_cast<CCriticalSection *>(section), true);
    taken.store(true);
    return true;
  }
  std::atomic<bool> taken{false};
};

// Long enough for a thread that could take the lock to have taken it.
const DWORD kChance = 50;

TEST(CriticalSection, NestedHoldsOnOneThreadDoNotBlockAndFreeTheLockOnlyAtTheEnd) {
  CCriticalSection section;
  CLockTaker other;
  {
    CScopedLock outer(&section, true);
    {
      CScopedLock inner(&section, true);
      ASSERT_NE(other.Start(&section), CWorkerThread::kStartFailed);
    }
    Sleep(kChance);
    EXPECT_FALSE(other.taken.load()) << "the lock was free while the outer holder lived";
  }
  EXPECT_TRUE(EventuallyTrue([&] { return !other.IsRunning(); }));
  EXPECT_TRUE(other.taken.load());
}

TEST(CriticalSection, ScopedLockWithoutLockingNeitherTakesNorReleases) {
  CCriticalSection section;
  {
    CScopedLock idle(&section, false);
    CLockTaker other;  // gets the lock: the idle holder did not take it
    ASSERT_NE(other.Start(&section), CWorkerThread::kStartFailed);
    EXPECT_TRUE(EventuallyTrue([&] { return !other.IsRunning(); }));
  }
  CLockTaker other;
  EXPECT_TRUE(section.Lock());
  { CScopedLock idle(&section, false); }
  ASSERT_NE(other.Start(&section), CWorkerThread::kStartFailed);
  Sleep(kChance);
  EXPECT_FALSE(other.taken.load()) << "the idle holder released a lock it did not take";
  EXPECT_TRUE(section.Unlock());
  EXPECT_TRUE(EventuallyTrue([&] { return !other.IsRunning(); }));
}

// Increments a shared plain counter under the lock.
class CCounter : public CWorkerThread {
 public:
  CCounter(CCriticalSection *section, long *count) : section_(section), count_(count) {}
  bool ExecuteSelf(void *) override {
    for (int i = 0; i < 20000; ++i) {
      CScopedLock hold(section_, true);
      ++*count_;
    }
    return true;
  }

 private:
  CCriticalSection *section_;
  long *count_;
};

TEST(CriticalSection, ExcludesOtherThreads) {
  CCriticalSection section;
  long count = 0;
  CCounter first(&section, &count), second(&section, &count);
  ASSERT_NE(first.Start(nullptr), CWorkerThread::kStartFailed);
  ASSERT_NE(second.Start(nullptr), CWorkerThread::kStartFailed);
  ASSERT_TRUE(EventuallyTrue([&] { return !first.IsRunning() && !second.IsRunning(); }, 60000));
  EXPECT_EQ(count, 40000);
}

}  // namespace
