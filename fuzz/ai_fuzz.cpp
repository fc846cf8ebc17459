// Seat views for the bot: views of positions from random matches, the same views with
// fields rewritten from the input bytes, and views given as JSON. `decide` must never crash
// or read out of bounds; for a view taken from a real position every command it returns
// must be accepted by the engine, and asking again must give the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ai/bot.hpp"
#include "engine_support.hpp"
#include "fuzz_positions.hpp"
#include "game_core/game.hpp"
#include "value/json.hpp"

namespace {

using namespace game_core;
using value::Value;

using fuzz_support::Bytes;
using fuzz_support::position;

// A small integer list drawn from the bytes: card ids, markers and a few strays.
Value card_list(Bytes& in, int most) {
  value::Array a;
  const int n = in.next() % (most + 1);
  for (int i = 0; i < n; ++i) a.emplace_back(static_cast<int>(in.next() % 56) - 2);
  return Value(std::move(a));
}

// Rewrites a few fields of a view's record; from_value then decides what is still a view.
void perturb(Bytes& in, Value& view) {
  const int edits = in.next() % 8;
  for (int i = 0; i < edits; ++i) {
    const std::uint8_t what = in.next();
    switch (what % 12) {
      case 0:
        view.set("limit", static_cast<int>(in.next() % 24) - 8);
        break;
      case 1:
        view.set("opening", static_cast<int>(in.next() % 16));
        break;
      case 2:
        view.set("pile", card_list(in, 12));
        break;
      case 3:
        view.set("burned", card_list(in, 52));
        break;
      case 4:
        view.set("rev", in.word() & 0x7FFFFFFFFFFFFFF);
        break;
      case 5:
        view.set("skill", static_cast<int>(in.next() % 4));
        break;
      case 6:
        view.set("stock", static_cast<int>(in.next() % 54));
        break;
      case 7:
        view.set("phase", Value(name(static_cast<Phase>(in.next() % 4))));
        break;
      case 8: {
        Value w = value::record({{"id", static_cast<int>(in.next())},
                                 {"type", name(static_cast<WindowType>(in.next() % 4))},
                                 {"cards", card_list(in, 4)},
                                 {"need", static_cast<int>(in.next() % 5)},
                                 {"submitted", (in.next() & 1) != 0},
                                 {"rank", static_cast<int>(in.next() % 16)}});
        view.set("window", std::move(w));
        break;
      }
      default: {
        // One field of one seat: its hand, count or table slots.
        Value* players = view.find("players");
        if (!players || !players->is_array() || players->as_array().empty()) break;
        auto& list = players->as_array();
        Value& p = list[in.next() % list.size()];
        const std::uint8_t field = in.next() % 4;
        if (field == 0) p.set("hand", card_list(in, 20));
        if (field == 1) p.set("count", static_cast<int>(in.next() % 54));
        if (field == 2 || field == 3) {
          value::Array slots;
          for (int k = 0; k < 3; ++k) slots.emplace_back(static_cast<int>(in.next() % 55) - 2);
          p.set(field == 2 ? "up" : "down", Value(std::move(slots)));
        }
        break;
      }
    }
  }
  if (in.next() % 8 == 0) view.set("seat", static_cast<int>(in.next() % 5));
  if (in.next() % 8 == 0) view.set("actor", view.get_int("seat").value_or(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  if (in.n > 0 && in.p[0] == '{') {
    Value record;
    SeatView v;
    if (!value::from_json(std::string_view(reinterpret_cast<const char*>(in.p), in.n), &record))
      return 0;
    if (!from_value(record, &v)) return 0;
    const auto once = ai::decide(v, static_cast<std::int64_t>(size) * 7919);
    if (once != ai::decide(v, static_cast<std::int64_t>(size) * 7919)) std::abort();
    return 0;
  }

  const MatchState s = position(in);
  const int seat = in.next() % static_cast<int>(s.players.size());
  const std::int64_t nonce = in.word();
  const SeatView real = observe(s, seat);

  // From the real position: whatever the bot answers, the engine takes.
  const auto answer = ai::decide(real, nonce);
  if (answer) {
    if (!validate(s, *answer).empty()) std::abort();
    if (answer->actor != seat) std::abort();
  }
  // The view's record reads back as the same view and gets the same answer.
  SeatView back;
  Value record = to_value(real);
  if (!from_value(record, &back) || !(back == real)) std::abort();
  if (ai::decide(back, nonce) != answer) std::abort();

  // The same view with fields rewritten: no answer is checked, but nothing may break.
  perturb(in, record);
  SeatView odd;
  if (from_value(record, &odd)) {
    const auto once = ai::decide(odd, nonce);
    if (once != ai::decide(odd, nonce)) std::abort();
    (void)ai::turn_candidates(odd);
  }
  return 0;
}
