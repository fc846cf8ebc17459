// vantrel-sim: plays bot-against-bot matches and reports speed, match length, who comes
// last (by seat and by skill, with 95 % intervals) and a signature of every event.
//
//   vantrel-sim [--matches N] [--seats 2..4] [--rules classic-v1|israeli-v1]
//               [--skill LEVEL | --skills L,L,..] [--rotate] [--seed S] [--threads T]
//               [--cap C] [--rollouts R] [--quiet] [--json]
//
// LEVEL is easy, normal, hard (or 0, 1, 2, or e, n, h). --skills gives one level per seat;
// --rotate moves that assignment one seat on per match, so "--skills hard,normal,normal,normal
// --rotate" puts one Hard bot against three Normal ones with the Hard seat going round.
// --rollouts sets the play-outs of one Hard decision (the game's own budget by default).
// Exit status: 0 when every match ended with every bot answer accepted, 1 when some did not
// (each such match is listed with its seed), 2 for bad arguments.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "sim/sim.hpp"
#include "value/json.hpp"

namespace {

// Indexed by skill level, so the order must match the 0, 1, 2 that parse_level returns.
constexpr const char* LEVELS[] = {"Easy", "Normal", "Hard"};

// Accepts a decimal number only if it fills the whole of s and lies in lo..hi. "12x" fails because
// from_chars stops at the x, and an empty string, a leading plus sign or a value too big for 64
// bits fails as well. The casts to int in main rely on hi to keep the value in range.
std::optional<std::int64_t> parse_int(std::string_view s, std::int64_t lo, std::int64_t hi) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// Matching is exact: "hard" and "H" are accepted, "Hard" is not.
std::optional<int> parse_level(std::string_view s) {
  if (s == "0" || s == "easy" || s == "e" || s == "E") return 0;
  if (s == "1" || s == "normal" || s == "n" || s == "N") return 1;
  if (s == "2" || s == "hard" || s == "h" || s == "H") return 2;
  return std::nullopt;
}

constexpr const char* USAGE =
    "usage: vantrel-sim [--matches N] [--seats 2..4] [--rules classic-v1|israeli-v1]\n"
    "                   [--skill LEVEL | --skills L,L,..] [--rotate] [--seed S]\n"
    "                   [--threads T] [--cap C] [--rollouts R] [--quiet] [--json]\n"
    "Plays bot matches and reports how often each seat lost, with a signature over all of\n"
    "them. LEVEL is easy, normal or hard (or 0, 1, 2).\n";

// Returns the exit status for bad arguments, so main can write return usage(...) at the point
// where it finds the mistake.
int usage(const char* why) {
  std::fprintf(stderr, "vantrel-sim: %s\n%s", why, USAGE);
  return 2;
}

// Formats k out of n as a percentage with its Wilson interval: 1 of 4 gives 25.00% with the bounds
// 4.56% and 69.94%. With n = 0 the rate is shown as 0 and the interval as 0 to 100%, without a
// division by zero.
std::string percent(std::int64_t k, std::int64_t n) {
  char buf[96];
  const auto ci = sim::wilson(k, n);
  const double p = n > 0 ? 100.0 * static_cast<double>(k) / static_cast<double>(n) : 0.0;
  std::snprintf(buf, sizeof buf, "%6.2f%%  [%5.2f%%, %5.2f%%]", p, 100 * ci[0], 100 * ci[1]);
  return buf;
}

// The JSON counterpart of percent: the rate and its bounds stay fractions from 0 to 1 rather than
// percentages.
value::Value rate(std::int64_t k, std::int64_t n) {
  const auto ci = sim::wilson(k, n);
  return value::record({{"lost", k},
                        {"of", n},
                        {"rate", n > 0 ? static_cast<double>(k) / static_cast<double>(n) : 0.0},
                        {"low", ci[0]},
                        {"high", ci[1]}});
}

}  // namespace

int main(int argc, char** argv) {
  sim::Options o;
  bool quiet = false, json = false, skills_given = false;
  int skill_all = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Takes the next argument as the option's value and moves i past it. It looks only at whether
    // an argument is there, so "--seed --quiet" hands "--quiet" to the number parser, which
    // refuses it. When the option is the last argument this returns false, the remaining
    // comparisons fail too, and the final else reports the option as incomplete.
    auto value_of = [&](std::string_view* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string_view v;
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--rotate") {
      o.rotate = true;
    } else if (a == "--matches" && value_of(&v)) {
      auto n = parse_int(v, 1, 10'000'000'000LL);
      if (!n) return usage("--matches takes 1 to 10^10");
      o.matches = *n;
    } else if (a == "--seats" && value_of(&v)) {
      auto n = parse_int(v, 2, 4);
      if (!n) return usage("--seats takes 2, 3 or 4");
      o.seats = static_cast<int>(*n);
    } else if (a == "--rules" && value_of(&v)) {
      auto r = game_core::parse_rules(v);
      if (!r) return usage("--rules takes classic-v1 or israeli-v1");
      o.rules = *r;
    } else if (a == "--skill" && value_of(&v)) {
      auto l = parse_level(v);
      if (!l) return usage("--skill takes easy, normal or hard");
      skill_all = *l;
    } else if (a == "--skills" && value_of(&v)) {
      int n = 0;
      // Each pass takes the text up to the next comma. An empty level, as in "h,,n", is refused by
      // parse_level, while one trailing comma just ends the loop. The n == 4 test comes before the
      // write, so a fifth level cannot run past the array.
      while (!v.empty()) {
        const std::size_t comma = v.find(',');
        auto l = parse_level(v.substr(0, comma));
        if (!l || n == 4) return usage("--skills takes one level per seat, comma-separated");
        o.skills[static_cast<std::size_t>(n++)] = *l;
        v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
      }
      skills_given = true;
      // -1 marks the seats not given; the count is checked once --seats is known.
      for (int k = n; k < 4; ++k) o.skills[static_cast<std::size_t>(k)] = -1;
    } else if (a == "--seed" && value_of(&v)) {
      // Half the 64-bit range leaves room to add match numbers to the seed; the sum is checked
      // once --matches is known too.
      auto n = parse_int(v, INT64_MIN / 2, INT64_MAX / 2);
      if (!n) return usage("--seed takes an integer");
      o.first_seed = *n;
    } else if (a == "--threads" && value_of(&v)) {
      auto n = parse_int(v, 1, 256);
      if (!n) return usage("--threads takes 1 to 256");
      o.threads = static_cast<int>(*n);
    } else if (a == "--rollouts" && value_of(&v)) {
      auto n = parse_int(v, 1, 1'000'000);
      if (!n) return usage("--rollouts takes 1 to 10^6");
      o.search.rollouts = static_cast<int>(*n);
    } else if (a == "--cap" && value_of(&v)) {
      auto n = parse_int(v, 1, 1'000'000);
      if (!n) return usage("--cap takes 1 to 10^6");
      o.cap = static_cast<int>(*n);
    } else {
      return usage(("unknown or incomplete option " + std::string(a)).c_str());
    }
  }
  // This waits until all arguments are read, so the order of the options does not matter. A
  // skill_all of -1 means --skill was not given, since real levels start at 0.
  if (skills_given && skill_all >= 0) return usage("give --skill or --skills, not both");
  if (skills_given) {
    for (int k = 0; k < 4; ++k) {
      // Catches too few and too many levels alike. With three seats, "h,n" fails at k = 2, which
      // is missing, and "h,n,n,n" fails at k = 3, which is one too many.
      const bool given = o.skills[static_cast<std::size_t>(k)] >= 0;
      if (given != (k < o.seats)) return usage("--skills needs exactly one level per seat");
    }
  } else {
    o.skills.fill(skill_all >= 0 ? skill_all : 1);
  }
  // The last seed is first_seed + matches - 1. The test is written as a subtraction so that it
  // cannot overflow itself: even for the lowest seed, -2^62, the right side is 2^63 - 1, which
  // just fits.
  if (o.matches - 1 > INT64_MAX / 2 - o.first_seed) return usage("--seed too large for --matches");

  // Both objects are shared with the runner thread by reference, so they are declared outside the
  // block that joins it. Only progress may be read while the run goes on, because its counter is
  // atomic; r must wait for the join.
  sim::Progress progress;
  sim::Report r;
  {
    // The run goes on worker threads; this thread only reports progress on long runs.
    std::thread runner([&] { r = sim::run(o, &progress); });
    // A terminal gets one line rewritten in place about twice a second; a log file or pipe gets a
    // new line every five seconds.
    const bool tty = isatty(STDERR_FILENO) != 0;
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    bool printed = false;
    // The counter moves a chunk of matches at a time, and the loop looks at it every 100 ms, so
    // even a very short run can take that long to return.
    while (progress.done.load() < o.matches) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto now = std::chrono::steady_clock::now();
      const double since = std::chrono::duration<double>(now - last).count();
      const double total = std::chrono::duration<double>(now - start).count();
      // Nothing is printed in the first two seconds, so short runs stay silent. That also keeps
      // total well above zero for the matches/s division below.
      if (quiet || total < 2.0 || since < (tty ? 0.5 : 5.0)) continue;
      last = now;
      const std::int64_t done = progress.done.load();
      // The spaces at the end of a terminal line cover what is left of a longer line before it.
      std::fprintf(stderr, "%s%lld / %lld matches (%.1f%%), %.0f matches/s%s", tty ? "\r" : "",
                   static_cast<long long>(done), static_cast<long long>(o.matches),
                   100.0 * static_cast<double>(done) / static_cast<double>(o.matches),
                   static_cast<double>(done) / total, tty ? "   " : "\n");
      printed = true;
    }
    // The counter can reach the total before the workers have merged their results, so r is
    // complete only after this join.
    runner.join();
    if (printed && tty) std::fprintf(stderr, "\n");
  }

  // The lower bound on the time avoids dividing by zero when a run is too short for the clock to
  // measure.
  const double total_rate = static_cast<double>(r.matches) / std::max(r.seconds, 1e-9);
  std::string skills_text;
  // Stops at o.seats because the entries beyond it may be -1, which is no index into LEVELS.
  for (int k = 0; k < o.seats; ++k) {
    if (k) skills_text += ",";
    skills_text += LEVELS[o.skills[static_cast<std::size_t>(k)]];
  }
  char sig[32];
  // Sixteen digits with leading zeros, so signatures can be compared as text. The JSON report
  // sends it as a string as well, since readers that hold numbers as doubles would round a 64-bit
  // value.
  std::snprintf(sig, sizeof sig, "%016llx", static_cast<unsigned long long>(r.signature));

  if (json) {
    value::Value per_thread = value::Value::array();
    for (const auto& t : r.threads)
      per_thread.push(
          value::record({{"matches", t.matches},
                         {"seconds", t.seconds},
                         {"rate", static_cast<double>(t.matches) / std::max(t.seconds, 1e-9)}}));
    // A seat's position in this array is its seat number; the skills below are keyed by level name
    // instead, and levels that nobody played are left out.
    value::Value by_seat = value::Value::array();
    for (int k = 0; k < o.seats; ++k)
      by_seat.push(rate(r.lost_by_seat[static_cast<std::size_t>(k)], r.matches));
    value::Value by_skill = value::Value::map();
    for (int k = 0; k < 3; ++k)
      if (r.seats_by_skill[static_cast<std::size_t>(k)] > 0)
        by_skill.set(LEVELS[k], rate(r.lost_by_skill[static_cast<std::size_t>(k)],
                                     r.seats_by_skill[static_cast<std::size_t>(k)]));
    value::Value faults = value::Value::array();
    for (const auto& f : r.faults)
      faults.push(value::record({{"seed", f.seed}, {"rev", f.rev}, {"what", f.what}}));
    // Dividing by r.matches is fine here and in the text report, because --matches accepts no
    // value below 1.
    std::printf("%s\n", value::to_json(value::record({
                                           {"matches", r.matches},
                                           {"seats", o.seats},
                                           {"rules", game_core::name(o.rules)},
                                           {"skills", skills_text},
                                           {"rotate", o.rotate},
                                           {"rollouts", o.search.rollouts},
                                           {"first_seed", o.first_seed},
                                           {"seconds", r.seconds},
                                           {"rate", total_rate},
                                           {"threads", per_thread},
                                           {"commands_mean", static_cast<double>(r.commands) /
                                                                 static_cast<double>(r.matches)},
                                           {"commands_max", r.max_commands},
                                           {"commands_max_seed", r.max_seed},
                                           {"last_by_seat", by_seat},
                                           {"last_by_skill", by_skill},
                                           {"signature", std::string(sig)},
                                           {"faults", faults},
                                       }))
                            .c_str());
    return r.faults.empty() ? 0 : 1;
  }

  std::printf(
      "vantrel-sim: %lld matches, %d seats, %s, skills %s%s, seeds %lld..%lld, %d thread%s\n",
      static_cast<long long>(r.matches), o.seats, std::string(game_core::name(o.rules)).c_str(),
      skills_text.c_str(), o.rotate ? " (rotating)" : "", static_cast<long long>(o.first_seed),
      static_cast<long long>(o.first_seed + r.matches - 1), o.threads, o.threads == 1 ? "" : "s");
  // Play-outs matter only to Hard seats, so the line appears only if at least one Hard seat was
  // played.
  if (r.seats_by_skill[2] > 0)
    std::printf("hard search  %d play-outs a decision, %d candidates at most\n", o.search.rollouts,
                o.search.width);
  std::printf("throughput   %.0f matches/s in %.3f s; per thread:", total_rate, r.seconds);
  for (const auto& t : r.threads)
    std::printf(" %.0f", static_cast<double>(t.matches) / std::max(t.seconds, 1e-9));
  std::printf(" matches/s\n");
  std::printf("commands     mean %.1f per match, max %lld (seed %lld), cap %d\n",
              static_cast<double>(r.commands) / static_cast<double>(r.matches),
              static_cast<long long>(r.max_commands), static_cast<long long>(r.max_seed), o.cap);
  // A match that ended without a loser still counts in the total, so the seat losses can add up to
  // less than the number of matches.
  std::printf("last place by seat (95%% Wilson interval)\n");
  for (int k = 0; k < o.seats; ++k)
    std::printf("  seat %d   %10lld / %-10lld %s\n", k,
                static_cast<long long>(r.lost_by_seat[static_cast<std::size_t>(k)]),
                static_cast<long long>(r.matches),
                percent(r.lost_by_seat[static_cast<std::size_t>(k)], r.matches).c_str());
  // Each match adds one seat-match per seat. One Hard and three Normal seats over 1000 matches
  // give totals of 1000 and 3000, so both levels would show 25% if skill made no difference.
  std::printf("last place by skill (losses / seat-matches at that skill)\n");
  for (int k = 0; k < 3; ++k) {
    const auto n = r.seats_by_skill[static_cast<std::size_t>(k)];
    if (n == 0) continue;
    std::printf("  %-7s %10lld / %-10lld %s\n", LEVELS[k],
                static_cast<long long>(r.lost_by_skill[static_cast<std::size_t>(k)]),
                static_cast<long long>(n),
                percent(r.lost_by_skill[static_cast<std::size_t>(k)], n).c_str());
  }
  std::printf("signature    %s\n", sig);
  if (r.faults.empty()) {
    std::printf("faults       none\n");
  } else {
    std::printf("faults       %zu\n", r.faults.size());
    for (const auto& f : r.faults)
      std::printf("  seed %lld at rev %lld: %s\n", static_cast<long long>(f.seed),
                  static_cast<long long>(f.rev), f.what.c_str());
  }
  // The same status rule as in the JSON branch, so scripts can rely on it in either format.
  return r.faults.empty() ? 0 : 1;
}
