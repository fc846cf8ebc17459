#include "persistence/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace persistence {

bool PosixFiles::exists(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  // Anything but "not there" (no permission, I/O error) means a file may be there that we
  // cannot use: report it so the caller treats it as unreadable rather than absent.
  return errno != ENOENT && errno != ENOTDIR;
}

ReadStatus PosixFiles::read(const std::string& path, std::size_t max_bytes, std::string* out) {
  // Not through a planted link, and without waiting on a FIFO's writer.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadStatus::Failed;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return ReadStatus::TooLarge;
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // The file may change size while we read; never go past max_bytes.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() >= max_bytes) {
        char probe;
        ssize_t n = ::read(fd, &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        ::close(fd);
        if (n < 0) return ReadStatus::Failed;
        if (n > 0) return ReadStatus::TooLarge;
        break;
      }
      bytes.resize(std::min(max_bytes, bytes.size() + 4096));
    }
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  *out = std::move(bytes);
  return ReadStatus::Ok;
}

int PosixFiles::open(const std::string& path) {
  // The name is fixed, so whatever stands there is stale: remove it and create the file
  // anew, exclusively, so that a link planted in between is refused rather than followed.
  remove(path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool PosixFiles::write(int handle, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(handle, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes go straight to the descriptor: there is no user-space buffer to flush.
bool PosixFiles::flush(int) { return true; }

bool PosixFiles::sync(int handle) { return ::fsync(handle) == 0; }

bool PosixFiles::close(int handle) { return ::close(handle) == 0; }

bool PosixFiles::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFiles::sync_dir(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

bool PosixFiles::remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  // A directory in the way: only an empty one is ours to remove.
  return (errno == EISDIR || errno == EPERM) && ::rmdir(path.c_str()) == 0;
}

bool MemoryFiles::exists(const std::string& path) { return files.count(path) != 0; }

ReadStatus MemoryFiles::read(const std::string& path, std::size_t max_bytes, std::string* out) {
  auto it = files.find(path);
  if (it == files.end()) return ReadStatus::Missing;
  if (unreadable.count(path) != 0) return ReadStatus::Failed;
  if (it->second.size() > max_bytes) return ReadStatus::TooLarge;
  *out = it->second;
  return ReadStatus::Ok;
}

int MemoryFiles::open(const std::string& path) {
  int h = next_++;
  open_[h] = Open{path, std::string()};
  files[path].clear();
  return h;
}

std::size_t MemoryFiles::used() const {
  std::size_t n = 0;
  for (const auto& [path, bytes] : files) n += bytes.size();
  for (const auto& [h, o] : open_) n += o.bytes.size();
  return n;
}

bool MemoryFiles::write(int handle, const char* data, std::size_t size) {
  auto it = open_.find(handle);
  if (it == open_.end()) return false;
  // A full disk takes what still fits, then fails.
  const std::size_t room = capacity > used() ? capacity - used() : 0;
  it->second.bytes.append(data, std::min(size, room));
  if (size > room) return false;
  return true;
}

bool MemoryFiles::flush(int handle) { return open_.count(handle) != 0; }

bool MemoryFiles::sync(int handle) { return open_.count(handle) != 0; }

bool MemoryFiles::close(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return false;
  files[it->second.path] = std::move(it->second.bytes);
  open_.erase(it);
  return true;
}

bool MemoryFiles::rename(const std::string& from, const std::string& to) {
  auto it = files.find(from);
  if (it == files.end()) return false;
  std::string bytes = std::move(it->second);
  files.erase(it);
  files[to] = std::move(bytes);
  return true;
}

bool MemoryFiles::sync_dir(const std::string&) { return true; }

bool MemoryFiles::remove(const std::string& path) { return files.erase(path) != 0; }

}  // namespace persistence
