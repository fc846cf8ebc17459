// The figures a measured process takes of itself: wall and CPU clocks and resident memory.
#pragma once

namespace measure {

double now_s();
// User and system CPU time of this process.
double cpu_s();
// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const char* field);
// Resident memory by kind of mapping, from /proc/self/smaps, printed as "rss_<kind>_kb" lines:
// heap (the brk heap), anon (other anonymous mappings: big allocations, malloc arenas, thread
// stacks, the GL driver's buffers), shm (System V and memfd shared memory, e.g. window back
// buffers), files (libraries and other mapped files), and "lib <name> <kB>" for the largest
// files. Then malloc's own view: bytes in use, free but kept, and in mmapped blocks.
void print_memory_parts();

}  // namespace measure
