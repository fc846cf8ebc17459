/*
 * Picks a turn move by applying the candidates from turn_candidates to the same sampled deals and
 * counting how often each one leaves the seat as loser. search_turn first checks that one trial
 * deal loads in the engine, then works in rounds: sample_state fills the hidden places with
 * shuffled unseen_cards, and play_out carries a separate copy on for each candidate still in the
 * running. Inside a play-out the moves come from decide on each seat's own view, so those bots do
 * not see the sampled cards either. The randomness all derives from the nonce, so the order of
 * draws is part of the result.
 */
#include "ai/search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ai {

using game_core::CardList;
using game_core::Kind;
using game_core::MatchState;
using game_core::Phase;
using game_core::PlayerState;
using game_core::PlayerView;

namespace {

// Once this holds, v.seat is a valid index into players and there is at least one opponent;
// sample_state and search_turn both start with it.
bool on_turn(const SeatView& v) {
  return v.phase == Phase::turn && v.actor == v.seat && v.seat >= 0 &&
         static_cast<std::size_t>(v.seat) < v.players.size() && v.players.size() >= 2;
}

// Murmur3's 64-bit finaliser, for nonces of the play-out bots.
std::uint64_t mix(std::uint64_t z) {
  z ^= z >> 33;
  z *= 0xFF51AFD7ED558CCDULL;
  z ^= z >> 33;
  z *= 0xC4CEB9FE1A85EC53ULL;
  return z ^ (z >> 33);
}

// Step times 8 plus seat is distinct for each pair while seats stay below 8: step 3, seat 2 gives
// 26. Mixing before and after the seed is added keeps neighbouring steps from giving related
// nonces.
std::int64_t nonce_of(std::uint64_t seed, std::int64_t step, int seat) {
  return static_cast<std::int64_t>(
      mix(seed ^ mix(static_cast<std::uint64_t>(step) * 8 + static_cast<std::uint64_t>(seat))));
}

// The next command of a play-out, chosen the way the local coordinator chooses for bots on
// every seat: bids in seat order, then the window's "expire"; else the actor's turn.
std::optional<Command> next_move(const MatchState& s, std::uint64_t seed) {
  const int seats = static_cast<int>(s.players.size());
  if (s.phase == Phase::interrupt && s.window) {
    // The first bid in seat order wins, and seats without cards to throw in are skipped before a
    // view is built for them.
    for (int seat = 0; seat < seats; ++seat) {
      if (game_core::jump_cards(s, seat).empty()) continue;
      if (auto c = decide(game_core::observe(s, seat), nonce_of(seed, s.window->id, seat)))
        return c;
    }
    // Reached only when no seat bids; the command belongs to no player, hence seat -1.
    return game_core::command(s, -1, Kind::expire);
  }
  if (s.phase == Phase::turn && s.actor >= 0)
    return decide(game_core::observe(s, s.actor), nonce_of(seed, s.rev, s.actor));
  // No command here makes play_out stop and score the match by cards left.
  return std::nullopt;
}

// Slots holding -1 are empty and do not count: two cards in hand, one face-up and three face-down
// give 6.
int cards_held(const PlayerState& p) {
  int n = static_cast<int>(p.hand.size());
  for (int x : p.up) n += x != -1;
  for (int x : p.down) n += x != -1;
  return n;
}

}  // namespace

std::optional<CardList> unseen_cards(const SeatView& v) {
  if (v.seat < 0 || static_cast<std::size_t>(v.seat) >= v.players.size()) return std::nullopt;
  std::array<bool, 52> seen{};
  bool fine = true;
  // The range test has to come before the lookup in seen. A bad card only clears the flag, and the
  // scan's result is judged once at the end.
  auto see = [&](int c) {
    if (c < 0 || c > 51 || seen[static_cast<std::size_t>(c)]) {
      fine = false;
      return;
    }
    seen[static_cast<std::size_t>(c)] = true;
  };
  const PlayerView& me = v.players[static_cast<std::size_t>(v.seat)];
  for (int c : v.pile) see(c);
  for (int c : v.burned) see(c);
  for (int c : me.hand) see(c);
  for (const PlayerView& p : v.players)
    for (int c : p.up)
      if (c != -1) see(c);
  if (!fine || static_cast<int>(me.hand.size()) != me.count || v.stock < 0) return std::nullopt;
  // Counts the places an unseen card must fill: the stock, the other hands, and face-down slots of
  // every seat, the viewer's included. In a down slot -2 is a hidden card and -1 an empty slot.
  int hidden = v.stock;
  for (std::size_t i = 0; i < v.players.size(); ++i) {
    const PlayerView& p = v.players[i];
    if (p.count < 0) return std::nullopt;
    if (static_cast<int>(i) != v.seat) hidden += p.count;
    for (int c : p.down) {
      if (c == -2) ++hidden;
      if (c != -1 && c != -2) return std::nullopt;
    }
  }
  CardList out;
  for (int c = 0; c < 52; ++c)
    if (!seen[static_cast<std::size_t>(c)]) out.push_back(c);
  // For example, two players with 3 cards in hand, 3 up and 3 down, and nothing played: 9 cards
  // are seen, leaving 43, which matches 34 in stock, 3 in the other hand and 6 face-down.
  if (static_cast<int>(out.size()) != hidden) return std::nullopt;
  return out;
}

std::optional<MatchState> sample_state(const SeatView& v, Random& rng) {
  if (!on_turn(v)) return std::nullopt;
  auto unseen = unseen_cards(v);
  if (!unseen) return std::nullopt;
  CardList deck = *unseen;
  // Fisher-Yates from the back: j may equal i - 1, so a card can stay where it is and all orders
  // are equally likely.
  for (std::size_t i = deck.size(); i > 1; --i) {
    const auto j = static_cast<std::size_t>(rng.integer(0, static_cast<std::int64_t>(i) - 1));
    const int a = deck[i - 1];
    deck.set(i - 1, deck[j]);
    deck.set(j, a);
  }
  std::size_t next = 0;
  // There is no bounds check: unseen_cards has already matched the deck's size to the hidden
  // places, so the last stock card uses up the deck.
  auto draw = [&deck, &next]() { return deck[next++]; };

  MatchState s;
  s.schema = 1;
  s.id = v.id;
  s.rev = v.rev;
  s.seed = 0;
  // The shift keeps the value below 2^62, so the cast cannot turn it negative.
  s.rng = game_core::seed_state(static_cast<std::int64_t>(rng.next() >> 2));
  s.rules = v.rules;
  // Hard here would make turns inside a play-out start searches of their own.
  s.skill = NORMAL;
  s.ms = v.ms;
  s.phase = Phase::turn;
  for (std::size_t i = 0; i < v.players.size(); ++i) {
    const PlayerView& pv = v.players[i];
    PlayerState p;
    if (static_cast<int>(i) == v.seat) {
      p.hand = pv.hand;
    } else {
      for (int k = 0; k < pv.count; ++k) p.hand.push_back(draw());
    }
    p.up = pv.up;
    for (std::size_t k = 0; k < 3; ++k)
      p.down[k] = static_cast<std::int8_t>(pv.down[k] == -2 ? draw() : -1);
    p.locked = pv.locked;
    s.players.push_back(p);
  }
  for (int k = 0; k < v.stock; ++k) s.stock.push_back(draw());
  s.pile = v.pile;
  s.burned = v.burned;
  s.limit = v.limit;
  s.opening = v.opening;
  s.actor = v.actor;
  s.safe = v.safe;
  s.loser = -1;
  return s;
}

int play_out(MatchState s, int seat, std::uint64_t seed, int cap) {
  for (int steps = 0; s.phase != Phase::finished; ++steps) {
    std::optional<Command> c;
    // At the cap c stays empty, so running out of steps is scored exactly like a missing or
    // refused command.
    if (steps < cap) c = next_move(s, seed);
    if (!c || !game_core::apply_in_place(s, *c).empty()) {
      // Unfinished: the seat with the most cards left is taken to be the loser.
      int most = -1;
      // Safe seats do not set the maximum. A tie for it counts as lost: with 5 as the most,
      // holding 5 returns 1 and holding 4 returns 0.
      for (std::size_t i = 0; i < s.players.size(); ++i)
        if (!s.safe.contains(static_cast<int>(i))) most = std::max(most, cards_held(s.players[i]));
      return cards_held(s.players[static_cast<std::size_t>(seat)]) >= most ? 1 : 0;
    }
  }
  return s.loser == seat ? 1 : 0;
}

std::optional<Command> search_turn(const SeatView& v, std::int64_t nonce, const Search& search) {
  if (!on_turn(v)) return std::nullopt;
  TurnCandidates all = turn_candidates(v);
  std::vector<Candidate> cands(all.plays.begin(), all.plays.end());
  // Best literal score first; among equals the one met first, as the literal bot would.
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // At least one play survives even a width of zero or less. The take is added after the cut, so a
  // width of 6 can give 7 candidates.
  if (cands.size() > static_cast<std::size_t>(std::max(1, search.width)))
    cands.resize(static_cast<std::size_t>(std::max(1, search.width)));
  if (all.take) cands.push_back(*all.take);
  if (cands.empty()) return std::nullopt;
  if (cands.size() == 1) return command_of(v, cands[0]);
  {
    // Only a view that makes a match the engine would load is searched: the play-outs run
    // the engine on it.
    Random probe(static_cast<std::uint64_t>(nonce));
    const std::optional<MatchState> deal = sample_state(v, probe);
    MatchState check;
    // The round trip through the engine's value form applies its loading checks to the deal.
    if (!deal || !game_core::from_value(game_core::to_value(*deal), &check)) return std::nullopt;
  }

  const std::size_t n = cands.size();
  std::vector<Command> commands;
  for (const Candidate& c : cands) commands.push_back(command_of(v, c));
  // lost[i][k] is candidate i's result in deal k. Candidates still alive have one entry per
  // sample, which the paired comparison below relies on.
  std::vector<std::vector<std::uint8_t>> lost(n);
  std::vector<int> losses(n, 0);
  std::vector<bool> alive(n, true);
  std::size_t left = n;
  Random rng(static_cast<std::uint64_t>(nonce) ^ 0x5EA2C4D1B7F3A96DULL);
  int used = 0;
  int samples = 0;

  // The strict comparison leaves a tie with the lower index, so the better score wins and the take
  // comes last. The leader is never dropped, so one candidate is always alive.
  auto leader = [&]() {
    std::size_t best = n;
    for (std::size_t i = 0; i < n; ++i)
      if (alive[i] && (best == n || losses[i] < losses[best])) best = i;
    return best;
  };

  // Only whole rounds are started, so live candidates have met the same deals. With 7 candidates
  // and 400 play-outs, 57 rounds use 399 if none is dropped.
  while (left > 1 && used + static_cast<int>(left) <= search.rollouts) {
    std::optional<MatchState> deal = sample_state(v, rng);
    if (!deal) return std::nullopt;
    const std::uint64_t seed = rng.next();
    for (std::size_t i = 0; i < n; ++i) {
      if (!alive[i]) continue;
      MatchState s = *deal;
      int outcome = 1;
      // A candidate the sampled deal refuses cannot happen: candidates come from the view,
      // which the deal reproduces, so this only guards the count.
      if (game_core::apply_in_place(s, commands[i]).empty())
        outcome = s.phase == Phase::finished ? (s.loser == v.seat ? 1 : 0)
                                             : play_out(std::move(s), v.seat, seed, search.cap);
      lost[i].push_back(static_cast<std::uint8_t>(outcome));
      losses[i] += outcome;
      ++used;
    }
    ++samples;
    // Drop candidates that lose clearly more often than the leader in the same deals: the
    // mean of the paired differences more than 2.5 standard errors above zero.
    if (samples >= 16 && samples % 8 == 0) {
      const std::size_t best = leader();
      for (std::size_t i = 0; i < n; ++i) {
        if (!alive[i] || i == best) continue;
        // At 16 samples, a candidate that lost 5 deals the leader did not, and never the reverse,
        // has mean 0.3125 against a bound of about 0.290 and is dropped; with 4 it has 0.25
        // against about 0.271 and stays.
        double sum = 0, sum2 = 0;
        for (int k = 0; k < samples; ++k) {
          const double d = static_cast<double>(lost[i][static_cast<std::size_t>(k)]) -
                           lost[best][static_cast<std::size_t>(k)];
          sum += d;
          sum2 += d * d;
        }
        const double mean = sum / samples;
        // Rounding could leave a tiny negative variance, which would make the square root NaN.
        const double var = std::max(0.0, sum2 / samples - mean * mean);
        const double se = std::sqrt(var / samples);
        if (mean > 0 && sum >= 3 && mean > 2.5 * se) {
          alive[i] = false;
          --left;
        }
      }
    }
  }
  // If the budget did not cover a single round, all counts are zero and this is the best-scored
  // candidate.
  return commands[leader()];
}

}  // namespace ai
