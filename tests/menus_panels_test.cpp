// The panels over a match: the two pause forms and the inspection of a seat or the pile.
#include <algorithm>

#include "online/remote.hpp"
#include "presentation/kit/paint_palette.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using platform::PrimKind;

// A client whose error code the test sets.
class FailingClient final : public online::Client {
 public:
  // Handed back unchanged by error(). It must be set before the client is moved into the screen,
  // because the test keeps no pointer to it afterwards.
  std::string code;
  void configure(const std::string&) override {}
  void step(double) override {}
  bool google() const override { return false; }
  std::string alias() const override { return ""; }
  std::string error() const override { return code; }
  bool pending() const override { return false; }
  const value::Value& current() const override { return current_; }
  void clear_current() override {}
  void watch() override {}
  void stop() override {}
  void cancel_sign_in() override {}

 private:
  // current() hands out a reference, so the map has to be a member that lives as long as the
  // client.
  value::Value current_ = value::Value::map();
};

// One card read back from the canvas. The card's box runs from -60 to 60 in its own coordinates,
// so x is the horizontal centre and not the left edge.
struct Drawn {
  float x, width;
  bool face;
  std::string rank;  // the face's rank label
};

// Cards drawn after the text `after` (the panel's title), left to right.
std::vector<Drawn> cards_after(const UiDriver& d, std::string_view after) {
  const auto& prims = d.canvas.prims();
  // The search has no early exit, so the last match wins and the same text drawn earlier, on the
  // table beneath, is passed over. If the title was not drawn, start stays at the end and the
  // result is empty.
  std::size_t start = prims.size();
  for (std::size_t i = 0; i < prims.size(); ++i)
    if (prims[i].kind == PrimKind::Text && prims[i].text == after) start = i;
  std::vector<Drawn> out;
  for (std::size_t i = start; i < prims.size(); ++i) {
    const auto& p = prims[i];
    // A card is recognised by its local rectangle of 120 by 168 around the origin. Place and size
    // on the screen come from the transform, so the same test finds cards of any scale.
    if (p.kind != PrimKind::Box || p.rect.x != -60 || p.rect.y != -84 || p.rect.w != 120 ||
        p.rect.h != 168)
      continue;
    // Paper marks a face and the dark blue a back. A box of the same shape with another fill is
    // not a card and is skipped.
    const bool face = p.style.fill == presentation::PAPER;
    if (!face && p.style.fill != platform::hex(0x192952)) continue;
    std::string rank;
    // The rank is the first text after the box that shares its transform. Having face in the loop
    // condition leaves the rank of a back empty.
    for (std::size_t j = i + 1; face && j < prims.size() && rank.empty(); ++j)
      if (prims[j].kind == PrimKind::Text && prims[j].transform == p.transform)
        rank = prims[j].text;
    // The transform's horizontal scale times the local width of 120 gives the drawn width, which
    // holds as long as the card is not rotated.
    out.push_back({p.transform.e, p.transform.a * 120, face, rank});
  }
  // Drawing order need not follow position, and the tests below compare neighbours by index.
  std::sort(out.begin(), out.end(), [](const Drawn& a, const Drawn& b) { return a.x < b.x; });
  return out;
}

// The player count is set before the tap because the deal reads it. A failed ASSERT here returns
// from this helper alone, so the calling test still runs on.
void into_match(UiDriver& d) {
  d.settings().players = 3;
  ASSERT_TRUE(d.tap("quick"));
  ASSERT_EQ(d.screen.screen, "game");
}

TEST(PausePanel, OnlineFormOffersHomeOnlyWhenNothingIsAtStake) {
  struct Case {
    bool safe;
    std::string error;
    bool home;
  };
  // Home is expected when seat 0 has finished or the client reports network, server or login
  // trouble. With "retry", or with no error and the seat still playing, Forfeit is expected
  // instead.
  const Case cases[] = {{false, "", false},      {true, "", true},       {false, "network", true},
                        {false, "server", true}, {false, "login", true}, {false, "retry", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("safe " + std::to_string(c.safe) + " error '" + c.error + "'");
    UiDriver d;
    into_match(d);
    auto client = std::make_unique<FailingClient>();
    client->code = c.error;
    d.screen.net = std::move(client);
    auto remote = std::make_unique<online::Remote>(*d.screen.storage);
    // The view is taken from the local session first, since the next assignment replaces that
    // session.
    remote->view = d.screen.session->view;
    d.screen.session = std::move(remote);
    d.screen.table.show_view(d.screen.session->view);
    // Seat 0 is added after show_view, so that call cannot overwrite the entry.
    if (c.safe) d.screen.table.shown.safe.push_back(0);
    // Losing focus leaves an online match running; the pause button still opens the panel.
    d.screen.focus(false);
    EXPECT_EQ(d.screen.modal, "");
    d.screen.action({presentation::Act::pause});
    d.render();
    EXPECT_TRUE(d.shows("Online match"));
    EXPECT_TRUE(d.shows("The match clock keeps running."));
    EXPECT_TRUE(d.visible("close"));
    EXPECT_TRUE(d.visible("settings"));
    // Home and Forfeit exclude each other: exactly one of them is offered in each case.
    EXPECT_EQ(d.visible("home"), c.home);
    EXPECT_EQ(d.visible("forfeit"), !c.home);
    // Restart and Leave belong to the form for a local match and must not leak into this one.
    EXPECT_FALSE(d.visible("restart"));
    EXPECT_FALSE(d.visible("leave"));
  }
}

TEST(Inspection, PileShowsItsTopFiveWithTheTopCardRightmost) {
  struct Case {
    std::vector<int> pile;
    std::vector<std::string> ranks;  // left to right
    float width;
  };
  // A card's rank is its id divided by 4, rounded down, plus 2: 12 gives 5 and 28 gives 9. In the
  // second case ids 4 and 8 lie lowest and are dropped. Five cards shrink from 185 to 148 wide to
  // fit the row.
  const Case cases[] = {{{8, 12}, {"4", "5"}, 185},
                        {{4, 8, 12, 16, 20, 24, 28}, {"5", "6", "7", "8", "9"}, 148},
                        {{}, {}, 0}};
  for (const Case& c : cases) {
    UiDriver d;
    into_match(d);
    d.screen.table.shown.pile.clear();
    for (int id : c.pile) d.screen.table.shown.pile.push_back(id);
    d.screen.action({presentation::Act::pile});
    d.render();
    EXPECT_TRUE(d.shows("Pile"));
    const auto cards = cards_after(d, "Pile");
    ASSERT_EQ(cards.size(), c.ranks.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
      EXPECT_TRUE(cards[i].face);
      EXPECT_EQ(cards[i].rank, c.ranks[i]);
      EXPECT_NEAR(cards[i].width, c.width, 0.01);
      if (i > 0) {
        // Centres are one card width plus a gap of 24 apart: 209 for two cards, 172 for five.
        EXPECT_NEAR(cards[i].x - cards[i - 1].x, c.width + 24, 0.01);
      }
    }
    if (!cards.empty()) {
      // The row is centred as a whole, so five cards have their outer centres 344 to either side
      // of the middle.
      EXPECT_NEAR((cards.front().x + cards.back().x) / 2, d.screen.kit.mid, 0.01);
    }
  }
}

TEST(Inspection, SeatShowsFacesBacksAndGapsByTableSlot) {
  UiDriver d;
  into_match(d);
  auto& seat = d.screen.table.shown.players[1];
  // -1 is an empty place and -2 a face-down card whose identity is hidden. Slot 0 therefore shows
  // a back, slot 1 shows card 27 over its back, and slot 2 shows nothing.
  seat.up = {-1, 27, -1};
  seat.down = {-2, -2, -1};
  seat.count = 4;
  d.screen.action({presentation::Act::inspect, 1});
  d.render();
  EXPECT_EQ(d.screen.modal, "inspect");
  EXPECT_TRUE(d.shows("Maya"));
  EXPECT_TRUE(d.shows("In hand  4"));
  const auto cards = cards_after(d, "Maya");
  ASSERT_EQ(cards.size(), 2u);  // the played-out third slot shows nothing
  EXPECT_FALSE(cards[0].face);
  EXPECT_TRUE(cards[1].face);
  EXPECT_EQ(cards[1].rank, "8");  // card 27, the 8 of clubs
  EXPECT_NEAR(cards[0].width, 185, 0.01);
  EXPECT_NEAR(cards[1].x - cards[0].x, 185 + 24, 0.01);
  // Places are fixed by slot. Centring just the two drawn cards would put them 104.5 to either
  // side of the middle and fail here.
  EXPECT_NEAR(cards[1].x, d.screen.kit.mid, 0.01);  // slot 1 is the middle place
  // The panel's close button returns to the table.
  ASSERT_TRUE(d.tap("close"));
  EXPECT_EQ(d.screen.modal, "");
}

// The server decides an online match: nothing of it is kept here, a move cannot be made until
// requests are sent, and only the animation of the last move runs down on this side.
TEST(RemoteMatch, KeepsNothingHereAndRunsOnlyTheAnimation) {
  UiDriver d;
  auto remote = std::make_unique<online::Remote>(*d.screen.storage);
  // The view is what seat 0 may see of a fresh three-seat deal, set by hand in place of a server
  // reply.
  remote->view = game_core::observe(game_core::deal(3, "classic-v1", 1, "remote"), 0);
  EXPECT_EQ(remote->local(), nullptr);
  EXPECT_TRUE(remote->has_match());
  // Freezing sets the paused flag, but unlike the pause of a local match it writes no save file.
  remote->freeze(true);
  EXPECT_TRUE(remote->paused);
  EXPECT_FALSE(d.files->files.count("/data/match.dat"));
  remote->freeze(false);
  EXPECT_FALSE(remote->human("take"));
  // Both are set to 0.5 as if a move had just begun. A tick of 0.2 leaves 0.3, and a tick of 1.0
  // then stops at 0 instead of going negative.
  remote->motion = remote->duration = 0.5;
  EXPECT_FALSE(remote->tick(0.2));
  EXPECT_NEAR(remote->motion, 0.3, 1e-12);
  remote->tick(1.0);
  EXPECT_EQ(remote->motion, 0.0);
  d.screen.session = std::move(remote);
  // With the remote session installed, the table reports a remote match and code asking for a
  // local session gets null, which callers have to allow for.
  EXPECT_TRUE(d.screen.table.remote());
  EXPECT_EQ(d.screen.local_session(), nullptr);
}

}  // namespace
}  // namespace ui_test
