// The read path of save files on arbitrary bytes: the MessagePack decoder, and a whole store
// start-up over files holding those bytes (once behind a correct digest, so that decoding,
// the envelope checks and `valid` are reached, and once as raw file contents).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine_support.hpp"
#include "persistence/checksum.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"
#include "value/msgpack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  value::Value decoded;
  if (value::from_msgpack(bytes, &decoded)) {
    // Whatever decodes re-encodes to bytes that decode to the same tree. (Encodings are
    // compared, not trees: NaN never equals itself.)
    const std::string again = value::to_msgpack(decoded);
    value::Value twice;
    if (!value::from_msgpack(again, &twice) || value::to_msgpack(twice) != again) std::abort();
  }

  auto files = std::make_shared<persistence::MemoryFiles>();
  const std::string signed_bytes = persistence::checksum(bytes) + bytes;
  files->files["/f/match.dat"] = signed_bytes;
  files->files["/f/history.dat"] = signed_bytes;
  files->files["/f/options.dat"] = bytes;
  persistence::Store store("/f/", files);

  // Whatever the files held, the store's fields keep their shapes.
  if (persistence::held(store.settings) != store.settings) std::abort();
  if (!store.history.is_array() || !store.snapshot.is_map()) std::abort();
  if (store.snapshot.size() > 0 && !store.valid(store.snapshot)) std::abort();
  if (store.snapshot.size() > 0) {
    // A match that loads is one the engine could have made: every invariant holds.
    game_core::MatchState s;
    if (!game_core::from_value(*store.snapshot.find("state"), &s)) std::abort();
    if (!engine_support::broken_invariant(s).empty()) std::abort();
  }
  if (store.history.size() > persistence::MAX_HISTORY) std::abort();
  const persistence::Stats st = store.stats();
  if (st[0] < 0 || st[1] + st[2] != st[0] || st[4] > st[1]) std::abort();
  return 0;
}
