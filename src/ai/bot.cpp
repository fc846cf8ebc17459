#include "ai/bot.hpp"

#include <algorithm>
#include <limits>

#include "ai/random.hpp"
#include "ai/search.hpp"

namespace ai {

using game_core::CardList;
using game_core::Kind;
using game_core::Phase;
using game_core::PlayerView;
using game_core::SmallCards;
using game_core::WindowType;

namespace {

int setup_weight(int r) {
  switch (r) {
    case 10:
      return 28;
    case 2:
      return 23;
    case 3:
      return 19;
    case 8:
      return 13;
    default:
      return r;
  }
}

int play_weight(int r) {
  switch (r) {
    case 2:
      return 24;
    case 3:
      return 22;
    case 10:
      return 29;
    default:
      return r;
  }
}

int empty_slots(const game_core::Slots& s) {
  int n = 0;
  for (int x : s) n += (x == -1);
  return n;
}

// Everything the turn scores read that does not depend on the candidate.
struct TurnContext {
  const SeatView& v;
  const PlayerView& me;
  int skill;
  int active;  // seats still holding cards
  int left;    // cards the next seat still holds
  int hand_count;
  int pile_size;
  int top_rank;  // rank of the pile's top card, 0 when empty
  int top_run;   // run of equal ranks on top of the pile
  // Hard only: cards of each rank the bot has seen, and how many in all.
  std::array<int, 15> seen_rank{};
  int seen_total = 0;
};

TurnContext make_context(const SeatView& v) {
  const PlayerView& me = v.players[static_cast<std::size_t>(v.seat)];
  TurnContext c{v, me, v.skill, 0, 0, me.count, static_cast<int>(v.pile.size()), 0, 0};
  c.active = static_cast<int>(v.players.size()) - static_cast<int>(v.safe.size());
  const int next = game_core::next_seat(v, v.seat);
  if (next >= 0) {
    const PlayerView& n = v.players[static_cast<std::size_t>(next)];
    c.left = n.count + 6 - empty_slots(n.up) - empty_slots(n.down);
  }
  if (!v.pile.empty()) {
    c.top_rank = rules::rank(v.pile.back());
    c.top_run = rules::run(v.pile);
  }
  if (c.skill == HARD) {
    auto see = [&c](int card) {
      if (card < 0) return;
      ++c.seen_rank[static_cast<std::size_t>(rules::rank(card))];
      ++c.seen_total;
    };
    for (int x : v.pile) see(x);
    for (int x : v.burned) see(x);
    for (int x : me.hand) see(x);
    for (const PlayerView& p : v.players)
      for (int x : p.up) see(x);
  }
  return c;
}

// Score of playing `count` cards of rank r, `n` of them from the hand, before noise.
double base_score(const TurnContext& c, int r, int n, int count) {
  if (c.skill == EASY) return 2.0 * count - 0.6 * r;  // noise is added in between by decide
  const int top = (c.pile_size > 0 && c.top_rank == r) ? c.top_run : 0;
  const bool burn = r == 10 || count + top == 4;
  const bool retain = burn || (r == 8 && c.active > 0 && (count + 1) % c.active == 0);
  double score = 6.0 * count - play_weight(r);
  if (retain) score += c.v.stock > 0 ? 6 : 14;
  if (c.left < 4 && (r == 7 || r == 8 || r == 12 || r == 13 || r == 14)) score += 9;
  if (c.skill == HARD) {
    // The share of unseen cards that could not answer this play. The limit left is taken
    // from the rank alone, also when four of a kind would burn the pile.
    const int unseen = 52 - c.seen_total;
    int answers = unseen;
    const int left_limit = rules::comparison(r, c.v.limit);
    for (int x = 4; x <= 14; ++x)
      if (!rules::legal(x, left_limit)) answers -= 4 - c.seen_rank[static_cast<std::size_t>(x)];
    const double blocked = 1.0 - static_cast<double>(answers) / std::max(1, unseen);
    score += blocked * (c.left <= 3 ? 28 : 6) + 3.0 * count;
    if (retain) score += std::min(12.0, 0.85 * c.pile_size);
    if (r == 8 && c.left <= 2) score += 8;
    // Compares the hand cards alone with the hand count: face-up extras do not count.
    if (c.v.stock == 0 && n == c.hand_count && retain) score += 20;
  }
  return score;
}

// Calls visit(candidate) for every play of the turn in the engine's order of legal moves:
// rank groups in the order their rank first occurs in the zone, then n = 1.., then
// extra = 0.. face-up cards. From the face-up cards one candidate per rank, its first slot;
// a rank that is not legal there is scored too (turning it picks up the pile).
template <typename Visit>
void for_each_play(const TurnContext& c, bool from_hand, Visit&& visit) {
  const SeatView& v = c.v;
  std::array<bool, 15> done{};
  for (const game_core::Move& m : game_core::legal_moves(v)) {
    if (m.kind != (from_hand ? Kind::play : Kind::up)) continue;
    const int first = from_hand ? m.cards[0] : c.me.up[static_cast<std::size_t>(m.slot)];
    const int r = rules::rank(first);
    if (!from_hand) {
      if (done[static_cast<std::size_t>(r)]) continue;
      done[static_cast<std::size_t>(r)] = true;
    }
    Candidate cand;
    cand.kind = m.kind;
    cand.rank = r;
    cand.legal = rules::legal(r, v.limit, v.opening);
    cand.slot = m.slot;
    cand.cards = from_hand ? m.cards : SmallCards{first};
    cand.extra = m.extra;
    const int n = static_cast<int>(cand.cards.size());
    cand.score =
        cand.legal ? base_score(c, r, n, n + static_cast<int>(cand.extra.size())) : -200.0 - r;
    visit(cand);
  }
}

// The take option's score, when there is one.
std::optional<double> take_score(const TurnContext& c, bool from_hand) {
  if (!from_hand || c.pile_size == 0) return std::nullopt;
  if (c.skill == HARD && c.pile_size <= 2 && c.hand_count >= 3 && c.left > 3 && c.top_rank == 2)
    return -8.0;
  return -110.0 - 7.0 * c.pile_size;
}

bool on_turn(const SeatView& v) {
  return v.phase == Phase::turn && v.actor == v.seat && v.seat >= 0 &&
         static_cast<std::size_t>(v.seat) < v.players.size();
}

std::optional<Command> decide_setup(const SeatView& v, Random& rng) {
  const PlayerView& me = v.players[static_cast<std::size_t>(v.seat)];
  if (me.locked || me.hand.size() < 3) return std::nullopt;
  auto scores = setup_scores(me.hand);
  if (v.skill == EASY) {
    // The draws go in hand order, before the repeat bonus, as the bonus is added after them.
    for (std::size_t i = 0; i < me.hand.size(); ++i) {
      const int r = rules::rank(me.hand[i]);
      int same = 0;
      for (int x : me.hand) same += rules::rank(x) == r;
      scores[i] = setup_weight(r) + rng.uniform(-9, 9) + (same > 1 ? 1.5 : 0.0);
    }
  }
  std::array<int, 52> order{};
  for (std::size_t i = 0; i < me.hand.size(); ++i) order[i] = static_cast<int>(i);
  // Stable: among equal scores the card met first in the hand goes first.
  std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(me.hand.size()),
                   [&scores](int a, int b) {
                     return scores[static_cast<std::size_t>(a)] >
                            scores[static_cast<std::size_t>(b)];
                   });
  CardList chosen;
  for (int i = 0; i < 3; ++i)
    chosen.push_back(me.hand[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]);
  return game_core::command(v, v.seat, Kind::setup, chosen);
}

std::optional<Command> decide_interrupt(const SeatView& v, Random& rng) {
  if (!v.window || v.window->cards.empty()) return std::nullopt;
  const auto& w = *v.window;
  if (v.skill == EASY && rng.unit() < 0.28) return std::nullopt;
  if (v.skill == HARD && w.type == WindowType::complete &&
      v.players[static_cast<std::size_t>(v.seat)].count > static_cast<int>(w.cards.size()) &&
      v.pile.size() <= 2 && (w.rank == 2 || w.rank == 3))
    return std::nullopt;  // keeps its 2s and 3s rather than burn a small pile
  return game_core::command(v, v.seat, Kind::jump, CardList(w.cards));
}

std::optional<Command> decide_turn(const SeatView& v, Random& rng) {
  if (!on_turn(v)) return std::nullopt;
  const PlayerView& me = v.players[static_cast<std::size_t>(v.seat)];
  const std::string_view zone = rules::source(me);
  if (zone == "down") {
    std::array<int, 3> present{};
    int n = 0;
    for (int i = 0; i < 3; ++i)
      if (me.down[static_cast<std::size_t>(i)] != -1) present[static_cast<std::size_t>(n++)] = i;
    if (n == 0) return std::nullopt;
    const int slot = present[static_cast<std::size_t>(rng.integer(0, n - 1))];
    return game_core::command(v, v.seat, Kind::down, {}, {}, slot);
  }
  if (zone != "hand" && zone != "up") return std::nullopt;
  const bool from_hand = zone == "hand";
  const TurnContext c = make_context(v);
  const double bound = noise_bound(v.rev);

  double best = -std::numeric_limits<double>::infinity();
  Candidate chosen;
  bool any = false;
  if (auto t = take_score(c, from_hand)) {
    best = *t;
    chosen.kind = Kind::take;
    any = true;
  }
  for_each_play(c, from_hand, [&](const Candidate& cand) {
    double score;
    if (c.skill == EASY) {
      const int count = static_cast<int>(cand.cards.size() + cand.extra.size());
      score = -0.6 * cand.rank + rng.uniform(-8, 8) + 2.0 * count;
    } else {
      score = cand.score + rng.uniform(0, bound);
    }
    if (!cand.legal) score = -200.0 - cand.rank;
    if (score > best) {
      best = score;
      chosen = cand;
      any = true;
    }
  });
  if (!any) return std::nullopt;
  return command_of(v, chosen);
}

}  // namespace

rules::InlineListOf<double, 52> setup_scores(const CardList& hand) {
  rules::InlineListOf<double, 52> out;
  for (int x : hand) {
    const int r = rules::rank(x);
    int same = 0;
    for (int y : hand) same += rules::rank(y) == r;
    out.push_back(setup_weight(r) + (same > 1 ? 1.5 : 0.0));
  }
  return out;
}

double noise_bound(std::int64_t rev) {
  return std::clamp(0.32 * static_cast<double>(rev - 105), 2.0, 50.0);
}

Command command_of(const SeatView& v, const Candidate& c) {
  switch (c.kind) {
    case Kind::take:
      return game_core::command(v, v.seat, Kind::take);
    case Kind::up:
      return game_core::command(v, v.seat, Kind::up, {}, {}, c.slot);
    default:
      return game_core::command(v, v.seat, Kind::play, CardList(c.cards), CardList(c.extra));
  }
}

TurnCandidates turn_candidates(const SeatView& v) {
  TurnCandidates out;
  if (!on_turn(v)) return out;
  const std::string_view zone = rules::source(v.players[static_cast<std::size_t>(v.seat)]);
  if (zone != "hand" && zone != "up") return out;
  const bool from_hand = zone == "hand";
  const TurnContext c = make_context(v);
  if (auto t = take_score(c, from_hand)) {
    Candidate take;
    take.kind = Kind::take;
    take.score = *t;
    out.take = take;
  }
  for_each_play(c, from_hand, [&out](const Candidate& cand) { out.plays.push_back(cand); });
  return out;
}

std::optional<Command> decide(const SeatView& v, std::int64_t nonce) {
  return decide(v, nonce, HARD_SEARCH);
}

std::optional<Command> decide(const SeatView& v, std::int64_t nonce, const Search& search) {
  if (v.seat < 0 || static_cast<std::size_t>(v.seat) >= v.players.size()) return std::nullopt;
  Random rng(static_cast<std::uint64_t>(nonce));
  switch (v.phase) {
    case Phase::setup:
      return decide_setup(v, rng);
    case Phase::interrupt:
      return decide_interrupt(v, rng);
    case Phase::turn:
      // Hard searches its turns; where there is nothing to search (face-down cards, a view
      // that does not add up to one deck) and in a match gone on far too long, it plays by
      // its scores.
      if (v.skill == HARD && v.rev < search.until)
        if (auto c = search_turn(v, nonce, search)) return c;
      return decide_turn(v, rng);
    default:
      return std::nullopt;
  }
}

}  // namespace ai
