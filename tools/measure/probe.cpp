#include "measure/probe.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace measure {

double now_s() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double cpu_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// Resident memory by kind of mapping, from /proc/self/smaps, printed as "rss_<kind>_kb" lines:
// heap (the brk heap), anon (other anonymous mappings: big allocations, malloc arenas, thread
// stacks, the GL driver's buffers), shm (System V and memfd shared memory, e.g. window back
// buffers), files (libraries and other mapped files), and "lib <name> <kB>" for the largest
// files. Then malloc's own view: bytes in use, free but kept, and in mmapped blocks.
void print_memory_parts() {
  std::ifstream in("/proc/self/smaps");
  std::string line, name;
  std::map<std::string, long> files;
  long heap = 0, anon = 0, shm = 0, file_total = 0;
  while (std::getline(in, line)) {
    // A mapping's header: "start-end perms offset dev inode [path]"; the fields follow it.
    const bool header = !line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                        line.find('-') < line.find(' ');
    if (header) {
      std::size_t pos = 0;
      for (int field = 0; field < 5 && pos != std::string::npos; ++field)
        pos = line.find_first_not_of(' ', line.find(' ', pos));
      name = pos == std::string::npos ? "" : line.substr(pos);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0) continue;
    const long kb = std::strtol(line.c_str() + 4, nullptr, 10);
    if (name == "[heap]") {
      heap += kb;
    } else if (name.empty() || name[0] == '[') {
      anon += kb;  // [stack], [vdso] and the like are tiny next to the unnamed mappings
    } else if (name.rfind("/SYSV", 0) == 0 || name.rfind("/memfd:", 0) == 0 ||
               name.rfind("/dev/shm", 0) == 0) {
      shm += kb;
    } else {
      file_total += kb;
      const std::size_t slash = name.rfind('/');
      files[slash == std::string::npos ? name : name.substr(slash + 1)] += kb;
    }
  }
  std::printf("rss_heap_kb %ld\nrss_anon_kb %ld\nrss_shm_kb %ld\nrss_files_kb %ld\n", heap, anon,
              shm, file_total);
  std::vector<std::pair<long, std::string>> biggest;
  for (const auto& [file, kb] : files) biggest.push_back({kb, file});
  std::sort(biggest.rbegin(), biggest.rend());
  for (std::size_t i = 0; i < biggest.size() && i < 40; ++i)
    std::printf("lib %s %ld\n", biggest[i].second.c_str(), biggest[i].first);
  const struct mallinfo2 mi = mallinfo2();
  std::printf("malloc_used_kb %zu\nmalloc_free_kb %zu\nmalloc_mmap_kb %zu\n", mi.uordblks / 1024,
              mi.fordblks / 1024, mi.hblkhd / 1024);
}

}  // namespace measure
