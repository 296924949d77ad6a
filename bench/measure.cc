// Runs one program and prints its wall time, its user-mode and its
// system CPU time in seconds and its peak resident memory in KiB. A small
// starter of its own, so that the child's peak is not raised by the memory
// of a large parent that forks it. A kernel that splits CPU time by its
// timer's ticks (4 ms apart at 250 Hz, as on the bench's machine) gives
// one run's user and system time roughly; the mean of many runs is less
// rough.
//
//     measure PROGRAM [ARGUMENT...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) {
    std::perror("measure: fork");
    return 2;
  }
  if (child == 0) {
    execv(argv[1], argv + 1);
    std::perror("measure: exec");
    _exit(127);
  }
  int status;
  rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("measure: wait");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  double seconds = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  double user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
  double system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  std::fprintf(stderr, "%.6f %.6f %.6f %ld\n", seconds, user, system, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
