// What the table tells a new player: a long hand turns to its playable cards once the turn is
// really the player's, each opponent's last move stays under its plate, and the set-up can be
// filled with one tap. Every test acts through pointer input and reads what was drawn.
#include <algorithm>
#include <map>

#include "rules/v1.hpp"
#include "table_support.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

// Replaces card `from` by `to` wherever it lies; false when it is nowhere.
bool replace(MatchState& s, int from, int to) {
  auto in_list = [&](rules::CardList& l) {
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i] == from) {
        l.set(i, to);
        return true;
      }
    return false;
  };
  auto in_slots = [&](game_core::Slots& slots) {
    for (auto& x : slots)
      if (x == from) {
        x = static_cast<std::int8_t>(to);
        return true;
      }
    return false;
  };
  for (auto& p : s.players)
    if (in_list(p.hand) || in_slots(p.down) || in_slots(p.up)) return true;
  return in_list(s.stock) || in_list(s.pile) || in_list(s.burned);
}

// Swaps two cards wherever they lie.
void swap_cards(MatchState& s, int a, int b) {
  constexpr int SPARE = 100;  // no card has this id
  ASSERT_TRUE(replace(s, a, SPARE));
  ASSERT_TRUE(replace(s, b, a));
  ASSERT_TRUE(replace(s, SPARE, b));
}

// Moves `cards` into seat's hand, and what it held before into the burned cards.
void give(MatchState& s, int seat, const std::vector<int>& cards) {
  auto& hand = s.players[static_cast<std::size_t>(seat)].hand;
  for (int c : hand) s.burned.push_back(c);
  hand.clear();
  for (int c : cards) {
    if (!s.burned.contains(c)) {
      // Dealt elsewhere (the stock): trade it for a burned card nobody asked for.
      for (int spare : s.burned)
        if (std::find(cards.begin(), cards.end(), spare) == cards.end()) {
          swap_cards(s, spare, c);
          break;
        }
    }
    ASSERT_TRUE(s.burned.remove(c)) << c;
    hand.push_back(c);
  }
}

// Steps frames until the player may act, at most `seconds`.
bool until_turn(UiDriver& d, double seconds = 10) {
  for (double t = 0; t < seconds && !d.screen.table.is_turn(); t += 1.0 / 60) d.step();
  d.render();
  return d.screen.table.is_turn();
}

// ---- A long hand after an opponent's move ------------------------------------------------

TEST(TableReveal, ALongHandTurnsToItsPlayableCardsOnceTheOpponentsMoveHasLanded) {
  // 26 cards, ranks 4 to 9 and a king and an ace: after seat 2's queen only those two play.
  std::vector<int> hand;
  for (int c = 8; c < 32; ++c) hand.push_back(c);
  hand.push_back(KING_S);
  hand.push_back(48);
  MatchState s = craft({.hand = hand, .pile = {36}, .limit = 11, .actor = 2});
  give(s, 2, {41});  // seat 2 holds only the queen of hearts
  UiDriver d;
  show(d, s);
  EXPECT_FALSE(d.visible(card(KING_S)));  // the first page: low cards only

  // The queen arrives while it still flies: the turn is not the player's yet.
  for (int i = 0; i < 600 && d.screen.table.shown.actor != 0; ++i) d.step();
  ASSERT_EQ(d.screen.table.shown.pile.back(), 41);
  ASSERT_TRUE(until_turn(d));
  EXPECT_TRUE(d.visible(card(KING_S)));
  EXPECT_TRUE(d.visible(card(48)));
  EXPECT_FALSE(d.screen.table.hand_blocked());

  // The page is the player's own from then on: paging back is not undone on the next frame.
  ASSERT_TRUE(d.tap("scroll/-1"));
  d.run(0.5);
  EXPECT_FALSE(d.visible(card(48)));
}

// ---- Opponents' last moves ---------------------------------------------------------------

// The row drawn under seat i's table cards, left to right: ranks with their suits, then words.
std::string note_under(const UiDriver& d, int seat) {
  const double x = d.screen.table.seat_x(seat);
  std::map<platform::ImageId, std::string> names;
  for (const auto& [id, image] : d.screen.kit.icons) names[image] = id;
  const std::map<std::string, std::string> suits = {
      {"spade", "♠"}, {"heart", "♥"}, {"diamond", "♦"}, {"club", "♣"}};
  std::vector<std::pair<float, std::string>> row;
  for (const auto& p : d.canvas.prims()) {
    const float cx = p.rect.x + p.rect.w / 2, cy = p.rect.y + p.rect.h / 2;
    if (std::abs(cx - x) > 150 || cy < 209 || cy > 235) continue;
    if (p.kind == platform::PrimKind::Text) row.emplace_back(p.rect.x, p.text);
    if (p.kind == platform::PrimKind::Image && names.count(p.image) &&
        suits.count(names[p.image])) {
      row.emplace_back(p.rect.x, suits.at(names[p.image]));
    }
  }
  std::sort(row.begin(), row.end());
  std::string out;
  for (const auto& [at, piece] : row) {
    const bool suit = piece == "♠" || piece == "♥" || piece == "♦" || piece == "♣";
    if (!out.empty() && !suit) out += " ";
    out += piece;
  }
  return out;
}

struct NoteCase {
  const char* name;
  std::vector<int> bot;  // seat 2's hand; seat 2 moves first
  int limit;
  bool hebrew;
  std::string note;  // left to right as drawn
};

TEST(TableNotes, EachOpponentsLastMoveStaysUnderItsPlate) {
  const NoteCase cases[] = {
      {"one card", {45}, 6, false, "K♥"},
      {"pair", {2, 3}, 0, false, "2♦ 2♣"},
      {"take", {8}, 12, false, "took 2"},
      {"take he", {8}, 12, true, "איסוף 2"},
      {"eight", {25}, 6, false, "8♥ skipped you"},
      {"eight he", {25}, 6, true, "דילוג עליך 8♥"},  // read from the right: the card first
      {"burn", {33}, 12, false, "10♥ burned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiDriver d;
    if (c.hebrew) {
      ASSERT_TRUE(d.tap("language"));
    }
    MatchState s = craft(
        {.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S, QUEEN_S}, .limit = c.limit, .actor = 2});
    give(s, 2, c.bot);
    show(d, s);
    EXPECT_EQ(note_under(d, 2), "");
    for (int i = 0; i < 600 && d.screen.session->events.empty(); ++i) d.step();
    ASSERT_FALSE(d.screen.session->events.empty());
    d.settle();
    d.render();
    EXPECT_EQ(note_under(d, 2), c.note);
    EXPECT_EQ(note_under(d, 1), "");
  }
}

TEST(TableNotes, ANoteLastsUntilThatSeatsNextMoveAndNeverCoversCards) {
  UiDriver d;
  MatchState s = craft({.hand = {FIVE_S, NINE_S, KING_S}, .pile = {SIX_S}, .limit = 6});
  give(s, 1, {8});   // seat 1 can only take
  give(s, 2, {45});  // seat 2 plays its king
  show(d, s);
  ASSERT_TRUE(d.tap(card(NINE_S)));
  ASSERT_TRUE(d.tap("play"));
  ASSERT_TRUE(until_turn(d));
  EXPECT_EQ(note_under(d, 1), "took 2");
  EXPECT_EQ(note_under(d, 2), "K♥");
  // The player's own move leaves both notes; seat 1's next move replaces its own only.
  ASSERT_TRUE(d.tap("take"));
  for (int i = 0; i < 600 && !(d.screen.table.shown.actor == 2 && d.screen.table.motion() <= 0);
       ++i)
    d.step();
  EXPECT_NE(note_under(d, 1), "took 2");
  EXPECT_EQ(note_under(d, 2), "K♥");

  // Each note's box sits below the seat's face-down cards (they end at 205) and above the
  // pile's top card (235 where it is tilted most).
  int boxes = 0;
  for (const auto& p : d.canvas.of_kind(platform::PrimKind::Box)) {
    const float cx = p->rect.x + p->rect.w / 2, cy = p->rect.y + p->rect.h / 2;
    if (cy < 209 || cy > 235) continue;
    if (std::abs(cx - d.screen.table.seat_x(1)) > 1 && std::abs(cx - d.screen.table.seat_x(2)) > 1)
      continue;
    ++boxes;
    EXPECT_GE(p->rect.y, 205.f);
    EXPECT_LE(p->rect.y + p->rect.h, 235.f);
  }
  EXPECT_EQ(boxes, 2);
}

// ---- Set-up suggestion -------------------------------------------------------------------

// A three-seat set-up in which seat 0 holds these six cards.
MatchState setup_with(const std::vector<int>& six) {
  MatchState s = game_core::deal(3, "classic-v1", 5, "set-up");
  for (int want : six) {
    const auto& mine = s.players[0].hand;
    if (mine.contains(want)) continue;
    for (int c : mine)
      if (std::find(six.begin(), six.end(), c) == six.end()) {
        swap_cards(s, c, want);
        break;
      }
  }
  return s;
}

TEST(TableSetup, SuggestFillsTheSlotsWithTheNormalChoiceAndLeavesThemChangeable) {
  // Specials before high cards: the 10 and the 2 go down before the king.
  const std::vector<int> six = {0, 32, 10, 19, 47, 28};  // 2♠ 10♠ 4♦ 6♣ K♣ 9♠
  for (bool hebrew : {false, true}) {
    SCOPED_TRACE(hebrew ? "he" : "en");
    UiDriver d;
    if (hebrew) {
      ASSERT_TRUE(d.tap("language"));
    }
    // Resumed as saved; the bots lock their tables on the way in.
    d.screen.storage->save_game(game_core::to_value(setup_with(six)), 0);
    d.screen.storage->snapshot = d.screen.storage->read("match", value::Value::map());
    d.screen.new_game(true);
    d.render();
    ASSERT_EQ(d.screen.table.shown.phase, Phase::setup);
    EXPECT_TRUE(d.shows(hebrew ? "הצעה" : "Suggest"));
    EXPECT_TRUE(d.shows(hebrew ? "אישור   0/3" : "Confirm   0/3"));
    ASSERT_TRUE(d.tap("suggest"));
    EXPECT_EQ(d.screen.table.placed, (std::array<int, 3>{0, 32, 47}));
    EXPECT_TRUE(d.shows(hebrew ? "אישור   3/3" : "Confirm   3/3"));
    // The player swaps the king for the 9 and confirms that table.
    ASSERT_TRUE(d.tap(card(28)));
    ASSERT_TRUE(d.tap("slot/2"));
    ASSERT_TRUE(d.tap("confirm"));
    std::vector<int> up(d.screen.table.shown.players[0].up.begin(),
                        d.screen.table.shown.players[0].up.end());
    std::sort(up.begin(), up.end());
    EXPECT_EQ(up, (std::vector<int>{0, 28, 32}));
  }
}

}  // namespace
}  // namespace ui_test
