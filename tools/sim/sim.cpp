/*
 * Plays a run of numbered bot matches on a pool of threads and merges the results into one Report.
 * Each worker claims the next chunk of match numbers from an atomic counter, plays them through
 * play_match and keeps its own tallies, which it adds to the shared Report under a mutex once no
 * chunks are left. Chunk hashes are stored by chunk number and folded in that order after all
 * threads are joined, so scheduling does not affect the signature. play_match itself alternates
 * between asking for a command and applying it until the match finishes or a fault stops it.
 */
#include "sim/sim.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "game_session/coordinator.hpp"

namespace sim {

using game_core::Event;
using game_core::MatchState;
using game_core::Phase;

namespace {

// Matches are hashed in fixed-size chunks so the signature does not depend on which thread
// played which chunk.
constexpr std::int64_t CHUNK = 256;

// Mixes x into h. The result depends on the order of the calls, so the same events in another
// order give another hash.
std::uint64_t fold(std::uint64_t h, std::uint64_t x) {
  return game_session::mix64(h ^ (x + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2)));
}

// Every field of an event, packed into two words (cards are 0..51, seats and slots -1..3,
// counts at most 52), so hashing stays a small part of a match's cost.
std::uint64_t fold_event(std::uint64_t h, const Event& e) {
  // Adding 8 turns a seat or slot of -1 into 7. A negative value would be sign-extended when cast
  // and overwrite all the fields above it.
  const std::uint64_t head =
      static_cast<std::uint64_t>(e.type) | static_cast<std::uint64_t>(e.seat + 8) << 8 |
      static_cast<std::uint64_t>(e.source) << 16 | static_cast<std::uint64_t>(e.slot + 8) << 24 |
      static_cast<std::uint64_t>(e.count) << 32 | static_cast<std::uint64_t>(e.cards.size()) << 48;
  // Cards are stored plus one so that card 0 leaves a mark: cards 0 and 5 give 0x0106.
  std::uint64_t cards = 0;
  for (int c : e.cards) cards = cards << 8 | static_cast<std::uint64_t>(c + 1);
  return fold(fold(h, head), cards);
}

}  // namespace

int seat_skill(const Options& o, std::int64_t index, int seat) {
  if (!o.rotate) return o.skills[static_cast<std::size_t>(seat)];
  const std::int64_t n = o.seats;
  // The second + n is needed because % keeps the sign in C++. With four seats in match 1, seat 0
  // gives -1, then 3, and seat 1 gives 0, so skills[0] has moved one seat on.
  const std::int64_t k = ((seat - index) % n + n) % n;
  return o.skills[static_cast<std::size_t>(k)];
}

MatchOutcome play_match(const Options& o, std::int64_t index) {
  MatchOutcome out;
  const std::int64_t seed = o.first_seed + index;
  std::array<int, 4> skills{};
  for (int seat = 0; seat < o.seats; ++seat)
    skills[static_cast<std::size_t>(seat)] = seat_skill(o, index, seat);
  MatchState s = game_core::deal(o.seats, game_core::name(o.rules), seed, "sim", skills[0]);
  const std::span<const int> seat_skills(skills.data(), static_cast<std::size_t>(o.seats));
  std::uint64_t h = fold(0x6A09E667F3BCC908ULL, static_cast<std::uint64_t>(seed));
  game_core::Events events;
  auto fail = [&](std::string what) {
    out.fault = true;
    out.detail = Fault{seed, s.rev, std::move(what)};
  };
  while (s.phase != Phase::finished) {
    // Checked after the loop condition, so a match that finishes on exactly its cap-th command is
    // no fault.
    if (out.commands >= o.cap) {
      fail("no end after " + std::to_string(o.cap) + " commands");
      break;
    }
    auto c = game_session::next_command(s, true, seat_skills, o.search);
    if (!c) {
      fail("no command in phase " + std::string(game_core::name(s.phase)));
      break;
    }
    // An empty string means the command was accepted. A refused one ends the match before it is
    // counted or hashed.
    const std::string_view error = game_core::apply_in_place(s, *c, &events);
    if (!error.empty()) {
      fail("seat " + std::to_string(c->actor) + " " + std::string(game_core::name(c->kind)) +
           " refused: " + std::string(error));
      break;
    }
    ++out.commands;
    h = fold(h, static_cast<std::uint64_t>(c->kind));
    for (const Event& e : events) h = fold_event(h, e);
  }
  out.loser = s.loser;
  out.hash = fold(h, static_cast<std::uint64_t>(out.commands));
  return out;
}

Report run(const Options& o, Progress* progress) {
  Report r;
  r.matches = o.matches;
  // Rounds up: 1000 matches make 4 chunks, the last holding 232.
  const std::int64_t chunks = (o.matches + CHUNK - 1) / CHUNK;
  std::vector<std::uint64_t> chunk_hash(static_cast<std::size_t>(chunks));
  std::atomic<std::int64_t> next_chunk{0};
  std::mutex merge;
  const int threads = std::max(1, o.threads);
  r.threads.resize(static_cast<std::size_t>(threads));
  r.max_seed = o.first_seed;

  auto worker = [&](int t) {
    const auto start = std::chrono::steady_clock::now();
    Report mine;
    std::int64_t played = 0;
    for (;;) {
      const std::int64_t chunk = next_chunk.fetch_add(1);
      if (chunk >= chunks) break;
      const std::int64_t first = chunk * CHUNK;
      const std::int64_t last = std::min(o.matches, first + CHUNK);
      std::uint64_t h = fold(0xBB67AE8584CAA73BULL, static_cast<std::uint64_t>(chunk));
      for (std::int64_t i = first; i < last; ++i) {
        const MatchOutcome m = play_match(o, i);
        h = fold(h, m.hash);
        mine.commands += m.commands;
        // Strictly greater, so the earliest of equally long matches is kept; a worker's chunk
        // numbers only go up.
        if (m.commands > mine.max_commands) {
          mine.max_commands = m.commands;
          mine.max_seed = o.first_seed + i;
        }
        for (int seat = 0; seat < o.seats; ++seat)
          ++mine.seats_by_skill[static_cast<std::size_t>(seat_skill(o, i, seat))];
        if (m.loser >= 0) {
          ++mine.lost_by_seat[static_cast<std::size_t>(m.loser)];
          ++mine.lost_by_skill[static_cast<std::size_t>(seat_skill(o, i, m.loser))];
        }
        if (m.fault) mine.faults.push_back(m.detail);
      }
      chunk_hash[static_cast<std::size_t>(chunk)] = h;
      played += last - first;
      // Relaxed order is enough for a bare count; the results themselves are handed over by the
      // mutex and the joins.
      if (progress) progress->done.fetch_add(last - first, std::memory_order_relaxed);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard<std::mutex> lock(merge);
    r.threads[static_cast<std::size_t>(t)] = ThreadStats{played, seconds};
    r.commands += mine.commands;
    // On a tie the lower seed wins, so the order in which workers merge does not matter.
    if (mine.max_commands > r.max_commands ||
        (mine.max_commands == r.max_commands && mine.max_seed < r.max_seed)) {
      r.max_commands = mine.max_commands;
      r.max_seed = mine.max_seed;
    }
    for (std::size_t k = 0; k < 4; ++k) r.lost_by_seat[k] += mine.lost_by_seat[k];
    for (std::size_t k = 0; k < 3; ++k) {
      r.lost_by_skill[k] += mine.lost_by_skill[k];
      r.seats_by_skill[k] += mine.seats_by_skill[k];
    }
    r.faults.insert(r.faults.end(), mine.faults.begin(), mine.faults.end());
  };

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker, t);
  for (std::thread& t : pool) t.join();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::uint64_t sig = fold(0x3C6EF372FE94F82BULL, static_cast<std::uint64_t>(o.matches));
  for (std::uint64_t h : chunk_hash) sig = fold(sig, h);
  r.signature = sig;
  // Workers merge in no fixed order. A match adds at most one fault and has its own seed, so
  // sorting by seed gives a single possible order.
  std::sort(r.faults.begin(), r.faults.end(),
            [](const Fault& a, const Fault& b) { return a.seed < b.seed; });
  return r;
}

std::array<double, 2> wilson(std::int64_t k, std::int64_t n) {
  // Without data any rate is possible, hence the full range.
  if (n <= 0) return {0, 1};
  const double z = 1.959963984540054;
  const double p = static_cast<double>(k) / static_cast<double>(n);
  const double nn = static_cast<double>(n);
  const double denom = 1 + z * z / nn;
  // The centre is pulled from p towards one half, strongly when n is small. For 0 of 10 the centre
  // and the half-width are both about 0.139, giving 0 to 0.278 rather than an interval of no
  // width.
  const double centre = (p + z * z / (2 * nn)) / denom;
  const double half = z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn)) / denom;
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

}  // namespace sim
