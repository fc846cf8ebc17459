// Card encoding and rank rules: which rank may be played, what a play leaves for the next
// player, runs of equal ranks on the pile, the zone a player plays from.
//
// Card id: 0..51. rank = id / 4 + 2 (2..14, ace high); suit = id % 4 (0 spade, 1 heart,
// 2 diamond, 3 club). In card lists -1 marks an empty table slot and, in seat views only,
// -2 a face-down card that is present but hidden. Every function here is pure.
#pragma once

#include <array>
#include <string_view>

#include "rules/cards.hpp"

namespace rules {

// Rule-set ids. Both share every rule here; "israeli-v1" adds jump-in windows.
inline constexpr std::string_view CLASSIC = "classic-v1";
inline constexpr std::string_view ISRAELI = "israeli-v1";

// Rank labels indexed by rank; 0 and 1 are "".
inline constexpr std::array<std::string_view, 15> RANKS = {"",  "",  "2",  "3", "4", "5", "6", "7",
                                                           "8", "9", "10", "J", "Q", "K", "A"};

// Rank 2..14 of a card id 0..51. Never call it with a marker (-1, -2).
constexpr int rank(int card) { return (card >> 2) + 2; }

// Suit 0..3 of a card id (1 and 2 are red).
constexpr int suit(int card) { return card & 3; }

// Whether a card of rank r may be played now.
//   limit: 0 = any rank, a rank = that rank or higher, -7 = 7 or lower.
//   opening: 0 = none; else only that rank is legal (not even 2, 3 or 10).
// Without an opening, 2, 3 and 10 are always legal.
constexpr bool legal(int r, int limit, int opening = 0) {
  if (opening != 0) return r == opening;
  if (r == 2 || r == 3 || r == 10) return true;
  if (limit < 0) return r <= 7;
  return r >= limit;
}

// The limit a card of rank r leaves when played on limit `previous`:
// 2 and 10 reset to 0, 3 is transparent, 7 leaves -7, any other rank leaves itself.
constexpr int comparison(int r, int previous) {
  switch (r) {
    case 2:
    case 10:
      return 0;
    case 3:
      return previous;
    case 7:
      return -7;
    default:
      return r;
  }
}

// How many cards on top of the pile (bottom first, top last) share the top card's rank;
// 0 for an empty pile. The pile burns when this reaches 4.
template <typename List>
int run(const List& pile) {
  int n = static_cast<int>(pile.size());
  if (n == 0) return 0;
  int top = rank(pile[n - 1]);
  int count = 0;
  for (int i = n - 1; i >= 0 && rank(pile[i]) == top; --i) ++count;
  return count;
}

// The zone a player must play from, read from a seat-view player (anything with `count`,
// `up` and `down` of three slots): "hand" when count > 0, else "up" while a face-up slot
// holds a card, else "down" while a face-down slot is not -1 (-2 counts as present), else
// "safe".
template <typename PlayerLike>
std::string_view source(const PlayerLike& p) {
  if (p.count > 0) return "hand";
  for (int x : p.up)
    if (x != -1) return "up";
  for (int x : p.down)
    if (x != -1) return "down";
  return "safe";
}

// The entries of `cards` that are card ids (>= 0) of rank r, in list order. Markers are
// skipped. Entries beyond the capacity of a CardList cannot occur (a deck has 52 cards).
template <typename List>
CardList matching(const List& cards, int r) {
  CardList out;
  for (int x : cards)
    if (x >= 0 && rank(x) == r) out.push_back(x);
  return out;
}

}  // namespace rules
