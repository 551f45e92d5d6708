#include "tools/host/ReadingWatchdog.h"

#include <cstdio>

#include "tools/common/ToolCommand.h"
#include "tools/host/GraphPlumbing.h"

namespace {

const DWORD kAnswerSeconds = 60;

}  // namespace

CReadingWatchdog::CReadingWatchdog(const std::wstring &path)
    : message_("animux: " + Utf8(path) + " cannot be read: the system's splitter gave no answer in " +
               std::to_string(kAnswerSeconds) + " s (is the file damaged?)\n"),
      done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  // Without the event or the thread, nothing is watched.
  if (done_) thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

CReadingWatchdog::~CReadingWatchdog() {
  if (thread_) {
    SetEvent(done_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  if (done_) CloseHandle(done_);
}

DWORD WINAPI CReadingWatchdog::Watch(void *self) {
  auto *watchdog = static_cast<CReadingWatchdog *>(self);
  if (WaitForSingleObject(watchdog->done_, kAnswerSeconds * 1000) == WAIT_TIMEOUT) {
    std::fputs(watchdog->message_.c_str(), stderr);
    std::fflush(stderr);
    // Not ExitProcess: the system's libraries would tear down under the
    // thread that is still waiting inside them (IGraphBuilder::Abort does
    // not reach it).
    TerminateProcess(GetCurrentProcess(), kExitFailed);
  }
  return 0;
}
