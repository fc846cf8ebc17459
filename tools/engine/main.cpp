// vantrel-engine: the match engine over a line protocol on stdin/stdout (see engine/ops.hpp).
#include <cstdio>
#include <iostream>
#include <string_view>

#include "engine/ops.hpp"

namespace {

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: vantrel-engine < requests\n"
               "Reads one JSON object per line from standard input and answers each with one\n"
               "line of JSON on standard output, for example\n"
               "  {\"op\":\"deal\",\"n\":3,\"rules\":\"classic-v1\",\"seed\":35,\"id\":\"m1\"}\n"
               "A request that is not understood is answered {\"error\":\"BAD_REQUEST: ...\"}.\n"
               "ops:");
  // The names come from the dispatch table, so the list matches the ops built in. They are printed
  // by length and need no terminating zero.
  for (const engine::Op& op : engine::ops())
    std::fprintf(to, " %.*s", static_cast<int>(op.name.size()), op.name.data());
  std::fprintf(to, "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view a = argv[1];
    // Help is honoured only as the sole argument; otherwise the first argument is reported as
    // unknown.
    if (argc == 2 && (a == "--help" || a == "-h")) {
      usage(stdout);
      return 0;
    }
    std::fprintf(stderr, "vantrel-engine: unknown option %s\n", argv[1]);
    usage(stderr);
    return 2;
  }
  // Must run before any input or output on the standard streams; C stdio should not be mixed with
  // them afterwards.
  std::ios::sync_with_stdio(false);
  return engine::serve(std::cin, std::cout);
}
