// The file operations the store needs, behind an interface so that tests can fail any single
// step of a write (or keep the whole directory in memory) without touching the store's logic.
//
// Paths are plain strings as the store builds them (prefix + name). Every operation reports
// failure through its result; none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace persistence {

enum class ReadStatus {
  Ok,
  Missing,   // no such file
  Failed,    // something is there that could not be read: no permission, an I/O error, or
             // not a regular file (a symbolic link, a FIFO, a directory)
  TooLarge,  // longer than the caller's limit; nothing is returned
};

class Files {
 public:
  virtual ~Files() = default;

  // Whether anything exists at path (a symbolic link itself counts; it is not followed).
  virtual bool exists(const std::string& path) = 0;
  // Reads the whole file into *out when it is a regular file at most max_bytes long.
  // Never follows a symbolic link and never waits for a writer (a FIFO is refused).
  virtual ReadStatus read(const std::string& path, std::size_t max_bytes, std::string* out) = 0;

  // The steps of writing one file, in the order the store calls them. A handle is >= 0;
  // open returns -1 on failure. close is always called once for an opened handle, also after
  // a failed step, and reports its own error.
  // open creates a new file of the owner only, after removing whatever stale entry had the
  // name (a file, a link, an empty directory); it never writes through a link planted there.
  virtual int open(const std::string& path) = 0;
  virtual bool write(int handle, const char* data, std::size_t size) = 0;  // all bytes or fail
  virtual bool flush(int handle) = 0;  // hand buffered bytes to the system
  virtual bool sync(int handle) = 0;   // make the file's bytes durable
  virtual bool close(int handle) = 0;
  // Renames from onto to, replacing to atomically.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Makes the directory's entries (a rename into it) durable.
  virtual bool sync_dir(const std::string& dir) = 0;
  // Removes a file, a link or an empty directory.
  virtual bool remove(const std::string& path) = 0;
};

// The real file system through POSIX calls (open/write/fsync/rename).
class PosixFiles : public Files {
 public:
  bool exists(const std::string& path) override;
  ReadStatus read(const std::string& path, std::size_t max_bytes, std::string* out) override;
  int open(const std::string& path) override;
  bool write(int handle, const char* data, std::size_t size) override;
  bool flush(int handle) override;
  bool sync(int handle) override;
  bool close(int handle) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_dir(const std::string& dir) override;
  bool remove(const std::string& path) override;
};

// A whole directory tree in memory: files by path, written on close. Used by tests and the
// fuzz target, where disk access would only slow things down. Tests may also make paths
// unreadable and give the disk a capacity, to see the store meet a full disk.
class MemoryFiles : public Files {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;  // reads of these paths fail as with no permission
  std::size_t capacity = SIZE_MAX;   // bytes all files may hold; a write past it fails

  bool exists(const std::string& path) override;
  ReadStatus read(const std::string& path, std::size_t max_bytes, std::string* out) override;
  int open(const std::string& path) override;
  bool write(int handle, const char* data, std::size_t size) override;
  bool flush(int handle) override;
  bool sync(int handle) override;
  bool close(int handle) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_dir(const std::string& dir) override;
  bool remove(const std::string& path) override;

 private:
  struct Open {
    std::string path;
    std::string bytes;
  };
  std::size_t used() const;
  std::map<int, Open> open_;
  int next_ = 0;
};

}  // namespace persistence
