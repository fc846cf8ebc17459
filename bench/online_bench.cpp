// The online client's per-frame step when nothing is due: watching, the next seat read still
// ahead and no exchange in flight (the real libcurl transport, nothing sent).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "online/client.hpp"
#include "online/config.hpp"

namespace {

void BM_StepNothingDue(benchmark::State& state) {
  std::int64_t clock = 1000;
  online::ClientParts parts;
  parts.clock = [&] { return clock; };
  // Port 9 on loopback refuses at once: the first read fails and the next is 3 s ahead.
  online::OnlineClient c(
      online::parse_config(
          R"({"projectId":"demo-vantrel","apiKey":"k",)"
          R"("identityToolkitUrl":"http://127.0.0.1:9/",)"
          R"("secureTokenUrl":"http://127.0.0.1:9/","firestoreUrl":"http://127.0.0.1:9/"})"),
      std::move(parts));
  c.watch();
  while (c.state().next_read == 0 || c.state().polling) c.step(0);
  if (c.state().next_read <= clock) state.SkipWithError("a read is still due");
  for (auto _ : state) {
    c.step(1.0 / 60);
    benchmark::DoNotOptimize(c.state().next_read);
  }
}
BENCHMARK(BM_StepNothingDue);

}  // namespace

BENCHMARK_MAIN();
