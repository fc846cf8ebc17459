/*
 * Reads a whole file into memory under a size limit, and takes an flock that marks a data folder
 * as in use. Both paths open without blocking and then judge the open descriptor with fstat, so
 * the file checked is the file used. Failures come back as values: a FileError that describe puts
 * into words, or a Status beside a null lock. An InstanceLock owns its descriptor, and closing it
 * gives the lock up.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

FileError read_regular_file(const std::string& path, std::size_t max_bytes, std::string* out,
                            bool follow_links) {
  // A blocking open of a FIFO waits for a writer; with O_NONBLOCK it returns at once and the fstat
  // below refuses it.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (!follow_links) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileError::Missing;
    return errno == ELOOP ? FileError::NotRegular : FileError::Unreadable;
  }
  struct stat st;
  FileError result = FileError::None;
  if (::fstat(fd, &st) != 0) {
    result = FileError::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result = FileError::NotRegular;
  } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    result = FileError::TooLarge;
  }
  std::string bytes;
  if (result == FileError::None) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // The file may shrink while it is read; it never grows past what was allocated.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = FileError::Unreadable;
        break;
      }
      // End of file before the measured size: the file shrank, and the shorter content still
      // counts as success, e.g. 60 bytes of 100.
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  // On failure *out keeps what the caller had in it.
  if (result == FileError::None) *out = std::move(bytes);
  return result;
}

const char* describe(FileError e) {
  switch (e) {
    case FileError::None:
      return "readable";
    case FileError::Missing:
      return "missing";
    case FileError::NotRegular:
      return "not a regular file";
    case FileError::TooLarge:
      return "too large";
    case FileError::Unreadable:
      return "not readable";
  }
  return "not readable";
}

std::unique_ptr<InstanceLock> InstanceLock::take(const std::string& dir, Status* status,
                                                 std::string* error) {
  // Plain joining: "/data/" gives "/data/lock", but "/data" would give "/datalock".
  const std::string path = dir + "lock";
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    *status = Status::Failed;
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error) *error = path + ": not a regular file";
    *status = Status::Failed;
    return nullptr;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // close may overwrite errno, and both the status and the message need the value flock left.
    const int why = errno;
    ::close(fd);
    *status = why == EWOULDBLOCK ? Status::Busy : Status::Failed;
    if (error) *error = path + ": " + std::strerror(why);
    return nullptr;
  }
  *status = Status::Held;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() { ::close(fd_); }

}  // namespace platform
