// Arbitrary command records against positions from random matches: validate and apply must
// agree, never crash, leave a refused state untouched and keep the record's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine_support.hpp"
#include "fuzz_positions.hpp"
#include "game_core/game.hpp"
#include "value/json.hpp"

namespace {

using namespace game_core;
using value::Value;

using fuzz_support::Bytes;
using fuzz_support::position;

// Checks the engine's untyped command path against its typed one and against its own state rules.
// The first input bytes choose a match position; the rest are either a JSON command or the choices
// from which one is built key by key. That command goes through validate and apply, whose answers
// are compared, and any disagreement aborts so the fuzzer records the input. All choices come from
// one byte cursor, so the order of reads decides what an input means.
Value field(Bytes& in, const MatchState& s, std::string_view key) {
  const std::uint8_t pick = in.next();
  switch (pick % 12) {
    case 0:
      return Value();
    case 1:
      return Value(static_cast<double>(in.next()));
    case 2:
      return Value(std::string(1, static_cast<char>(in.next())));
    case 3:
      return Value(static_cast<std::int64_t>(in.next()) - 128);
    case 4:
      return Value(value::Array{Value(in.next() % 60), Value("x")});
    case 5:
      return Value(true);
    case 6:
      return Value::map();
    default:
      break;
  }
  // Mostly plausible values, so the deeper checks are reached.
  if (key == "id") return Value(s.id.view());
  // A pick of 9 gives the previous revision, a pick of 7 the current one.
  if (key == "rev") return Value(s.rev - (pick % 3 == 0 ? 1 : 0));
  if (key == "key") return pick % 5 == 0 ? Value(s.key.view()) : Value("k" + std::to_string(pick));
  if (key == "kind") {
    static const char* kinds[] = {"setup", "take", "play", "up", "down", "jump", "expire", "nope"};
    return Value(kinds[in.next() % 8]);
  }
  if (key == "cards" || key == "extra") {
    value::Array cards;
    const int n = in.next() % 5;
    // Ids run from -2 to 53, so values on both sides of 0 to 51 occur, and repeats are possible.
    for (int i = 0; i < n; ++i) cards.emplace_back(static_cast<int>(in.next() % 56) - 2);
    return Value(std::move(cards));
  }
  if (key == "window")
    return Value(s.window ? s.window->id : static_cast<std::int64_t>(in.next() % 3) - 1);
  return Value(static_cast<int>(in.next() % 6) - 1);  // actor, slot
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const MatchState s = position(in);
  Value command;
  // position has already taken four bytes, so the brace is looked for in the fifth.
  if (in.n > 0 && in.p[0] == '{') {
    if (!value::from_json(std::string_view(reinterpret_cast<const char*>(in.p), in.n), &command))
      return 0;
  } else {
    command = Value::map();
    // About one key in 16 is left out. Once the input is exhausted next() gives 0, so the
    // remaining keys are all omitted.
    for (std::string_view key :
         {"id", "rev", "actor", "kind", "cards", "extra", "slot", "window", "key"})
      if (in.next() % 16 != 0) command.set(key, field(in, s, key));
  }

  const std::string_view code = validate(s, command);
  const ApplyResult r = apply(s, command);
  if (r.error != code) std::abort();
  if (!code.empty()) {
    if (!(r.state == s) || !r.events.empty()) std::abort();
  } else {
    if (r.state.rev != s.rev + 1) std::abort();
    if (!engine_support::broken_invariant(r.state).empty()) std::abort();
  }
  // A well-formed command gives the same code on the typed path.
  Command typed;
  // A record that from_value rejects has no typed form, so only convertible commands are compared.
  if (from_value(command, &typed) && validate(s, typed) != code) std::abort();
  // The resulting record reads back as itself.
  MatchState back;
  // Also runs after a refusal, where r.state equals the starting position.
  if (!from_value(to_value(r.state), &back) || !(back == r.state)) std::abort();
  return 0;
}
