/* A preload library for the benchmark: it times every read of standard
 * input and every write of standard output, from the call's start to its
 * return, and at the end prints their counts and the time they took. The
 * kernel's split of a run's CPU time into user and system time goes by the
 * timer's ticks, some 4 ms apart, which is too rough to tell the filter's
 * reads and writes from the stream copy's; the clock read around each call
 * is not (two reads of the clock a call, the same for both programs).
 *
 *     LD_PRELOAD=call_time.so PROGRAM ...   (prints to standard error:
 *     "call_time: READS reads MS ms, WRITES writes MS ms")
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*ReadCall)(int, void*, size_t);
typedef ssize_t (*WriteCall)(int, const void*, size_t);

static uint64_t reads, writes, readNanoseconds, writeNanoseconds;

static uint64_t now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static WriteCall realWrite(void) {
  static WriteCall real;
  if (!real) real = (WriteCall)dlsym(RTLD_NEXT, "write");
  return real;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ReadCall real;
  if (!real) real = (ReadCall)dlsym(RTLD_NEXT, "read");
  if (fd != 0) return real(fd, buffer, size);
  uint64_t start = now();
  ssize_t result = real(fd, buffer, size);
  readNanoseconds += now() - start;
  ++reads;
  return result;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (fd != 1) return realWrite()(fd, buffer, size);
  uint64_t start = now();
  ssize_t result = realWrite()(fd, buffer, size);
  writeNanoseconds += now() - start;
  ++writes;
  return result;
}

/* Only a process that made such calls prints: the starter that runs the
 * program under the library makes none. */
__attribute__((destructor)) static void report(void) {
  if (reads == 0 && writes == 0) return;
  char line[128];
  int length = snprintf(line, sizeof line, "call_time: %llu reads %.3f ms, %llu writes %.3f ms\n",
                        (unsigned long long)reads, readNanoseconds / 1e6,
                        (unsigned long long)writes, writeNanoseconds / 1e6);
  if (length > 0) realWrite()(2, line, (size_t)length);
}
