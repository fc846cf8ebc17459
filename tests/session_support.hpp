// Shared helpers of the session tests: a fixed seed source, an in-memory store and a way to
// lay out a match position card by card.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/seed_source.hpp"
#include "game_session/session.hpp"
#include "persistence/files.hpp"
#include "persistence/store.hpp"

namespace session_test {

// Random numbers counted up from a start value; a clock that never moves.
class FixedSource : public game_session::SeedSource {
 public:
  explicit FixedSource(std::uint32_t first = 7, double now = 1767000000.25)
      : next_(first), now_(now) {}
  std::uint32_t random32() override { return next_++; }
  double unix_time() override { return now_; }

 private:
  std::uint32_t next_;
  double now_;
};

inline constexpr char PREFIX[] = "/data/";

inline std::unique_ptr<persistence::Store> open_store(
    const std::shared_ptr<persistence::MemoryFiles>& files) {
  auto store = std::make_unique<persistence::Store>(PREFIX, files);
  store->today = [] { return std::string("2026-12-30"); };
  return store;
}

// The default settings with the given match options.
inline persistence::Settings settings(int players, bool jumps, int skill = 1,
                                      bool extended = false) {
  persistence::Settings s;
  s.players = players;
  s.jumps = jumps;
  s.skill = skill;
  s.extended = extended;
  return s;
}

// Card id of a rank (2..14) and suit (0..3).
constexpr int card(int rank, int suit) { return (rank - 2) * 4 + suit; }

struct SeatCards {
  std::vector<int> hand;
  game_core::Slots up = game_core::EMPTY_SLOTS;
  game_core::Slots down = game_core::EMPTY_SLOTS;
};

// A position in phase "turn" with seat `actor` to act: the given seats, pile (bottom first)
// and stock (top last); every other card counts as burned, so the record stays whole.
inline game_core::MatchState position(std::string_view rules, const std::vector<SeatCards>& seats,
                                      const std::vector<int>& pile, const std::vector<int>& stock,
                                      int limit, int actor = 0) {
  game_core::MatchState s =
      game_core::deal(static_cast<int>(seats.size()), rules, 99, "fixed-match", 1);
  std::vector<bool> used(52, false);
  auto take = [&](int c) {
    if (c >= 0) used[static_cast<std::size_t>(c)] = true;
  };
  for (std::size_t i = 0; i < seats.size(); ++i) {
    game_core::PlayerState& p = s.players[i];
    p.hand = game_core::CardList(seats[i].hand);
    p.up = seats[i].up;
    p.down = seats[i].down;
    p.locked = true;
    for (int c : seats[i].hand) take(c);
    for (int c : p.up) take(c);
    for (int c : p.down) take(c);
  }
  s.pile = game_core::CardList(pile);
  s.stock = game_core::CardList(stock);
  for (int c : pile) take(c);
  for (int c : stock) take(c);
  s.burned.clear();
  for (int c = 0; c < 52; ++c)
    if (!used[static_cast<std::size_t>(c)]) s.burned.push_back(c);
  s.phase = game_core::Phase::turn;
  s.actor = actor;
  s.limit = limit;
  s.opening = 0;
  s.rev = 20;
  s.key = "fixed-match/19/1/play";
  return s;
}

// The same position with a jump-in window open since the current revision; `rank` is the
// window's (a "fresh" window follows a burn by a 10).
inline game_core::MatchState with_window(game_core::MatchState s, game_core::WindowType type,
                                         int anchor, int rank, int need = 1,
                                         std::vector<int> drawn = {}) {
  s.phase = game_core::Phase::interrupt;
  s.actor = anchor;
  s.pending = game_core::Pending{.anchor = anchor,
                                 .rank = type == game_core::WindowType::fresh ? 10 : rank,
                                 .count = 1,
                                 .drawn = game_core::SmallCards(drawn),
                                 .retain = type == game_core::WindowType::fresh,
                                 .skip = 0};
  s.window = game_core::Window{.id = s.rev, .type = type, .bids = {}, .rank = rank, .need = need};
  return s;
}

// Puts a position into the store as the saved match, as if it had been saved before.
inline void save(persistence::Store& store, const game_core::MatchState& s,
                 std::int64_t remaining) {
  game_core::MatchState check;
  std::string why;
  ASSERT_TRUE(game_core::from_value(game_core::to_value(s), &check, &why)) << why;
  store.snapshot = value::record({{"state", game_core::to_value(s)}, {"remaining", remaining}});
}

}  // namespace session_test
