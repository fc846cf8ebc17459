// The line protocol of the vantrel-engine tool: one JSON object per input line, one compact
// JSON object per output line.
//
// Each op is one entry of the dispatch table in ops.cpp: a name and a handler that reads its
// arguments from the request and fills the reply record. A handler that meets a missing or
// ill-typed argument returns false with a reason, and the tool answers
// {"error":"BAD_REQUEST: <reason>"}. To add an op, write a Handler and add one line to the
// table.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "game_core/game.hpp"
#include "value/value.hpp"

namespace engine {

using Handler = bool (*)(const value::Value& request, value::Value* reply, std::string* why);

struct Op {
  std::string_view name;
  Handler run;
};

// The dispatch table.
std::span<const Op> ops();

// Answers one input line (without its newline) with one compact JSON object (no newline).
std::string handle_line(std::string_view line);

// Reads lines until end of input, answering each at once (flushed). Lines longer than
// max_line bytes are answered with BAD_REQUEST without being parsed. Returns 0.
int serve(std::istream& in, std::ostream& out, std::size_t max_line = 16 * 1024 * 1024);

// Argument readers for handlers; each returns false and sets *why when the argument is
// missing, of the wrong kind or out of range.
bool arg_state(const value::Value& req, std::string_view key, game_core::MatchState* out,
               std::string* why);
bool arg_view(const value::Value& req, std::string_view key, game_core::SeatView* out,
              std::string* why);
bool arg_int(const value::Value& req, std::string_view key, std::int64_t lo, std::int64_t hi,
             std::int64_t* out, std::string* why);
bool arg_bool(const value::Value& req, std::string_view key, bool* out, std::string* why);
bool arg_string(const value::Value& req, std::string_view key, std::string* out, std::string* why);
// A list of card ids 0..51; an absent key gives the empty list when `optional`.
bool arg_cards(const value::Value& req, std::string_view key, bool optional,
               game_core::CardList* out, std::string* why);

}  // namespace engine
