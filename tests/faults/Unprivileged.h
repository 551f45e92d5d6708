// Runs a piece of a test as an ordinary user, so that permissions hold for
// it even when the tests run as root (as in a container): the piece runs in
// a child process that has given up root. Its int result comes back as the
// child's exit status.
#pragma once
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

template <class Piece>
int RunUnprivileged(Piece piece) {
  if (geteuid() != 0) return piece();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const uid_t nobody = 65534;
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
    _exit(piece());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
