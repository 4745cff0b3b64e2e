// A stand-in for a drive's file system in tests, loaded into a child with
// LD_PRELOAD: every syncfs(2) the child makes is recorded, with the device
// of the file system it concerns, in the file HALVORN_SYNCFS_RECORD
// ("syncfs <device>" per line), and a syncfs of the device
// HALVORN_SYNCFS_FAIL (decimal) fails with EIO, as a drive whose writeback
// failed does. Other calls reach the system.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int syncfs(int fd) {
  struct stat st;
  const int known = fstat(fd, &st) == 0;
  const char* record = getenv("HALVORN_SYNCFS_RECORD");
  if (record && known) {
    FILE* out = fopen(record, "a");
    if (out) {
      fprintf(out, "syncfs %llu\n", (unsigned long long)st.st_dev);
      fclose(out);
    }
  }
  const char* failing = getenv("HALVORN_SYNCFS_FAIL");
  if (failing && known && strtoull(failing, NULL, 10) == (unsigned long long)st.st_dev) {
    errno = EIO;
    return -1;
  }
  int (*next)(int) = (int (*)(int))dlsym(RTLD_NEXT, "syncfs");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd);
}
