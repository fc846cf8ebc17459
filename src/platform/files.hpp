// Opening files from outside the program safely: data files that must be regular files and
// must not block, and the lock that keeps one running copy per data folder.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

enum class FileError {
  None,
  Missing,     // no such file
  NotRegular,  // a directory, a FIFO, a device (or, where links are refused, a link)
  TooLarge,    // longer than the caller's limit
  Unreadable,  // no permission or an I/O error
};

// Reads the whole regular file at path into *out when it is at most max_bytes long. Never
// waits for a writer: a FIFO is refused, not opened for reading. follow_links false also
// refuses a symbolic link (for files in the data folder, where a planted link must not
// redirect us); installed assets may be links into a system font or data folder.
FileError read_regular_file(const std::string& path, std::size_t max_bytes, std::string* out,
                            bool follow_links = true);

// A short English phrase for an error ("missing", "not a regular file", ...).
const char* describe(FileError e);

// One running copy of the program per data folder. The lock is an flock on the file "lock"
// in the folder, released when the object goes (and by the system if the process dies).
class InstanceLock {
 public:
  enum class Status { Held, Busy, Failed };
  // Takes the lock of dir (ending in '/'). Busy: another process (or another InstanceLock
  // in this one) holds it. Failed: the lock file cannot be opened (error says why).
  static std::unique_ptr<InstanceLock> take(const std::string& dir, Status* status,
                                            std::string* error = nullptr);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
