// Under Wine (seen with 8.0, 32-bit), a process that exits while one of its
// threads is still starting now and then dies of SIGSEGV after its work is
// done: the starting thread is killed in the middle of its set-up, and the
// handler of the kill faults. GoogleTest starts such a thread late in a test
// (a watcher for the thread-local state of SCOPED_TRACE and of reported
// results), so a test binary must not leave before every thread has started.
#pragma once

// Returns once every other thread of this process has got through its start
// (its DLL_THREAD_ATTACH has run) or has ended. Gives up after `patience`
// milliseconds, saying on stderr which threads never started: a thread that
// skips the attach calls would otherwise hold the process forever.
void WaitForStartingThreads(unsigned long patience);
