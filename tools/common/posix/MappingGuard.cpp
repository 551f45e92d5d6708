#include "tools/common/posix/MappingGuard.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mapping_guard {
namespace {

// The handler reads the table with atomics only: it runs on whichever
// thread touched the page, perhaps while another one watches a range.
struct Range {
  std::atomic<bool> used{false};
  std::atomic<uintptr_t> begin{0};  // 0: not watched yet, or no longer
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};
constexpr int kRanges = 16;
Range ranges[kRanges];
uintptr_t pageBytes;
struct sigaction before;

void OnBusError(int, siginfo_t *info, void *) {
  const int savedErrno = errno;
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Range &range : ranges) {
    const uintptr_t begin = range.begin.load(std::memory_order_acquire);
    if (!begin || at < begin || at >= range.end.load(std::memory_order_acquire)) continue;
    void *page = reinterpret_cast<void *>(at - at % pageBytes);
    if (mmap(page, pageBytes, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) break;
    range.damaged.store(true, std::memory_order_release);
    errno = savedErrno;
    return;  // the read goes on, in zeros
  }
  // Not ours (or no page to put there): the fault repeats under the old
  // action, so that a real bug stays as visible as it was. A SIGBUS sent
  // by a process repeats nothing: it is sent again, to be delivered on
  // return.
  sigaction(SIGBUS, &before, nullptr);
  if (info->si_code <= 0) raise(SIGBUS);
  errno = savedErrno;
}

void Install() {
  pageBytes = uintptr_t(sysconf(_SC_PAGESIZE));
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &before);
}

}  // namespace

int Watch(const void *begin, size_t bytes) {
  static std::once_flag installed;
  std::call_once(installed, Install);
  for (int i = 0; i < kRanges; ++i) {
    Range &range = ranges[i];
    bool unused = false;
    if (!range.used.compare_exchange_strong(unused, true, std::memory_order_acq_rel)) continue;
    range.damaged.store(false, std::memory_order_relaxed);
    range.end.store(reinterpret_cast<uintptr_t>(begin) + bytes, std::memory_order_relaxed);
    range.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_release);
    return i;
  }
  return -1;
}

bool Damaged(int watch) { return ranges[watch].damaged.load(std::memory_order_acquire); }

void Unwatch(int watch) {
  ranges[watch].begin.store(0, std::memory_order_release);
  ranges[watch].used.store(false, std::memory_order_release);
}

}  // namespace mapping_guard
