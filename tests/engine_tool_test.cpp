// The vantrel-engine line tool, run as a process: one reply line per request line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_core/game.hpp"
#include "value/json.hpp"

namespace {

using value::Value;

// Feeds the lines to the tool and returns its output lines.
std::vector<std::string> run_tool(const std::vector<std::string>& lines,
                                  bool final_newline = true) {
  // One file per test and process: ctest runs the tests of this file in parallel, and other
  // build trees on the machine may run the same tests in the same temporary directory.
  const std::string input = testing::TempDir() + "engine_tool_" + std::to_string(getpid()) + "_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  {
    // The inner braces close the stream before the command below runs, so the whole input is on
    // disk when the shell opens the file.
    std::ofstream in(input, std::ios::binary);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      in << lines[i];
      // With final_newline false the last request ends at the end of the file instead of at a
      // newline, and the tool still owes a reply to it.
      if (i + 1 < lines.size() || final_newline) in << '\n';
    }
  }
  // The single quotes keep a path with spaces in one piece when popen hands the command to the
  // shell.
  const std::string cmd = std::string("'") + ENGINE_TOOL + "' < '" + input + "'";
  FILE* out = popen(cmd.c_str(), "r");
  EXPECT_NE(out, nullptr);
  // EXPECT records the failure but runs on, and ASSERT can't be used in a function that returns a
  // value, so the null stream needs its own way out.
  if (!out) return {};
  std::string all;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) all.append(buf, n);
  // The pipe is read to its end before this waits for the process. Status 0 also demands that the
  // tool exits normally after a session full of bad requests.
  EXPECT_EQ(pclose(out), 0);
  std::vector<std::string> result;
  std::istringstream split(all);
  // getline drops the newlines, so a newline at the very end adds no extra entry, while a blank
  // reply in the middle would count as one.
  for (std::string line; std::getline(split, line);) result.push_back(line);
  return result;
}

// A line that does not parse fails the test but does not stop it; the caller still gets a Value
// back.
Value parse(const std::string& line) {
  Value v;
  EXPECT_TRUE(value::from_json(line, &v)) << line;
  return v;
}

TEST(EngineTool, DealObserveCommandApplyAndValidateInOneSession) {
  const std::string deal =
      R"({"op":"deal","n":3,"rules":"israeli-v1","seed":35,"id":"m1","skill":1,"extended":false})";
  // The same deal made in-process is the reference for the replies. The request spells out skill
  // and extended, while this call leaves them to their defaults, so the two states must agree on
  // those as well.
  const game_core::MatchState s = game_core::deal(3, "israeli-v1", 35, "m1");
  const std::string state = value::to_json(game_core::to_value(s));
  const game_core::CardList hand = s.players[0].hand;
  const std::string setup_cards = "[" + std::to_string(hand[0]) + "," + std::to_string(hand[1]) +
                                  "," + std::to_string(hand[2]) + "]";
  // This text serves twice: as the reply expected from the "command" request and as the command
  // sent in the first "apply" request.
  const std::string setup = value::to_json(game_core::to_value(game_core::command(
      s, 0, game_core::Kind::setup, game_core::CardList{hand[0], hand[1], hand[2]})));
  // After the deal, each request carries the full state itself, so no request leans on the one
  // before it.
  const auto out = run_tool({
      deal,
      R"({"op":"observe","seat":1,"state":)" + state + "}",
      R"({"op":"jump_cards","seat":2,"state":)" + state + "}",
      R"({"op":"command","actor":0,"kind":"setup","cards":)" + setup_cards +
          R"(,"extra":[],"slot":-1,"state":)" + state + "}",
      R"({"op":"validate","command":42,"state":)" + state + "}",
      R"({"op":"apply","command":)" + setup + R"(,"state":)" + state + "}",
      R"({"op":"apply","command":{"kind":"take"},"state":)" + state + "}",
  });
  // A missing reply has to stop the test here, since the checks below index up to out[6].
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], R"({"state":)" + state + "}");
  EXPECT_EQ(out[1],
            R"({"view":)" + value::to_json(game_core::to_value(game_core::observe(s, 1))) + "}");
  EXPECT_EQ(out[2], R"({"cards":[]})");
  EXPECT_EQ(out[3], R"({"command":)" + setup + "}");
  EXPECT_EQ(out[4], R"({"error":"BAD_REQUEST: command not an object"})");
  const game_core::ApplyResult applied = game_core::apply(s, parse(setup));
  EXPECT_EQ(out[5], value::to_json(game_core::to_value(applied)));
  // The comparison above would also hold if both sides refused the command in the same way; this
  // one proves that the setup was accepted.
  EXPECT_NE(out[5].find(R"("events":[{"type":"setup","seat":0}],"error":"")"), std::string::npos);
  // The command holds just a kind; its absent id is reported like one of the wrong type.
  EXPECT_EQ(out[6], R"({"error":"BAD_REQUEST: command.id not a string"})");
}

TEST(EngineTool, BadRequestsAreAnsweredAndTheToolGoesOn) {
  const game_core::MatchState dealt = game_core::deal(2, "classic-v1", 1, "b");
  const std::string state = value::to_json(game_core::to_value(dealt));
  const Value take = game_core::to_value(game_core::command(dealt, 0, game_core::Kind::take));
  // Makes a damaged copy of the take command: the entry for the key is removed first, then set
  // again if a value is given. A null pointer therefore leaves the key out altogether.
  auto edited = [&](const char* key, const Value* to) {
    Value c = take;
    std::erase_if(c.as_map(),
                  [&](const value::Entry& e) { return std::get<std::string>(e.first) == key; });
    if (to) c.set(key, *to);
    return value::to_json(c);
  };
  // Wrong types for two fields: a string where cards needs a list, and a fraction where rev needs
  // a whole number.
  const Value x("x"), half(0.5);
  const std::string without_key = edited("key", nullptr);
  const std::string cards_x = edited("cards", &x);
  const std::string rev_float = edited("rev", &half);
  const std::vector<std::string> lines = {
      "not json",
      "[1,2]",
      R"({"op":"shuffle"})",
      R"({"op":7})",
      R"({"op":"deal","n":5,"rules":"classic-v1","seed":1,"id":"x"})",
      R"({"op":"deal","n":2,"rules":"poker","seed":1,"id":"x"})",
      R"({"op":"deal","n":2,"rules":"classic-v1","seed":1.5,"id":"x"})",
      R"({"op":"observe","seat":2,"state":)" + state + "}",
      R"({"op":"observe","seat":0,"state":{"schema":1}})",
      R"({"op":"apply","state":)" + state + "}",
      // Commands that are not command records at all: the engine's codes are for commands.
      R"({"op":"validate","state":)" + state + R"(,"command":)" + without_key + "}",
      R"({"op":"apply","state":)" + state + R"(,"command":)" + cards_x + "}",
      R"({"op":"apply","state":)" + state + R"(,"command":)" + rev_float + "}",
      R"({"op":"validate","state":)" + state + R"(,"command":[1]})",
      "",
      R"({"op":"deal","n":2,"rules":"classic-v1","seed":-9223372036854775808,"id":"x"})",
  };
  // The last request is the valid one, and it is sent without a closing newline.
  const auto out = run_tool(lines, false);
  ASSERT_EQ(out.size(), lines.size());
  // The loop stops one short because the last request is valid. rfind from position 0 that returns
  // 0 means the reply starts with the prefix.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    EXPECT_EQ(out[i].rfind(R"({"error":"BAD_REQUEST: )", 0), 0u) << lines[i] << " -> " << out[i];
  // The smallest 64-bit integer has to come back digit for digit, which a detour through floating
  // point or a negated parse could spoil.
  EXPECT_NE(out.back().find(R"("seed":-9223372036854775808,)"), std::string::npos) << out.back();
}

}  // namespace
