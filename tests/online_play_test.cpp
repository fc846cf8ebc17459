// Two whole screens on the real online client against a vantrel-server on loopback, each
// driven only by taps and keys as a player would: a room is made and joined by its code,
// the match is dealt, both tables are set, moves made on one screen show on the other, and a
// forfeit from the pause panel ends the match on both result screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "online/client.hpp"
#include "online/remote.hpp"
#include "online_server.hpp"
#include "online_support.hpp"
#include "presentation/kit/board_layout.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using game_core::Phase;

// A screen whose client runs on the test's frame clock: each frame moves it on 1/60 s, so
// seat reads fall due by frames while the exchanges themselves are real.
struct Player {
  std::int64_t clock_ms = 1000;
  std::unique_ptr<UiDriver> d;
  explicit Player(const std::string& base) {
    DriverOptions o;
    o.files = std::make_shared<persistence::MemoryFiles>();
    o.net = [this, base, files = o.files] {
      online::ClientParts parts;
      parts.clock = [this] { return clock_ms; };
      parts.files = files;
      return std::make_unique<online::OnlineClient>(online_test::local_config(base),
                                                    std::move(parts));
    };
    d = std::make_unique<UiDriver>(std::move(o));
  }
  presentation::Main& s() { return d->screen; }
  online::Client& net() { return *d->screen.net; }
  void frame() {
    clock_ms += 17;
    d->step(0.017);
  }
};

// Frames of both screens until `done` holds; false after 20 s of real time.
bool until(Player& a, Player& b, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    a.frame();
    b.frame();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Sets the table with the three highest cards, by taps.
void set_table(Player& p) {
  std::vector<int> hand(p.s().table.shown.players[0].hand.begin(),
                        p.s().table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(p.d->tap("card/" + std::to_string(hand[hand.size() - 1 - i]))) << i;
    ASSERT_TRUE(p.d->tap("slot/" + std::to_string(i))) << i;
  }
  ASSERT_TRUE(p.d->tap("confirm"));
}

// The move of the player whose turn it is: the lowest playable hand card, or taking the pile.
void move(Player& p) {
  const auto& v = p.s().table.shown;
  std::vector<int> hand(v.players[0].hand.begin(), v.players[0].hand.end());
  std::sort(hand.begin(), hand.end(), [](int x, int y) { return x / 4 < y / 4; });
  for (int c : hand)
    if (presentation::playable(v, c) && p.d->tap("card/" + std::to_string(c))) {
      ASSERT_TRUE(p.d->tap("play"));
      return;
    }
  ASSERT_TRUE(p.d->tap("take"));
}

TEST(OnlinePlay, TwoScreensMeetInARoomPlayAndEndWithAForfeit) {
  online_test::LocalServer server;
  ASSERT_GT(server.port(), 0);
  Player host(server.base()), guest(server.base());
  auto ready = [](Player& p) { return !p.net().last_update().empty() && !p.net().busy(); };

  // The host opens a room.
  ASSERT_TRUE(host.d->tap("online"));
  ASSERT_TRUE(until(host, guest, [&] { return ready(host) && host.d->visible("create"); }));
  ASSERT_TRUE(host.d->tap("create"));
  ASSERT_TRUE(until(host, guest, [&] { return host.net().current().get_string("code"); }));
  const std::string code = *host.net().current().get_string("code");
  ASSERT_EQ(code.size(), 6u);
  EXPECT_TRUE(host.d->shows(code));

  // The guest joins by the keypad, the last digit and Enter from the keyboard.
  ASSERT_TRUE(guest.d->tap("online"));
  ASSERT_TRUE(until(host, guest, [&] { return ready(guest); }));
  for (std::size_t i = 0; i + 1 < code.size(); ++i)
    ASSERT_TRUE(guest.d->tap(std::string("digit/") + code[i]));
  guest.d->key(std::string(1, code.back()));
  guest.d->key("enter");
  ASSERT_TRUE(until(host, guest, [&] {
    const value::Array* names = host.net().current().get_array("names");
    return guest.net().current().get_string("code") && names && names->size() == 2 &&
           host.d->visible("deal");
  }));
  EXPECT_TRUE(guest.d->shows("Waiting for the host"));
  EXPECT_FALSE(guest.d->shows("Start Game"));

  // The host deals: both screens leave the panel for the set-up of the same match.
  ASSERT_TRUE(host.d->tap("deal"));
  ASSERT_TRUE(
      until(host, guest, [&] { return host.s().table.remote() && guest.s().table.remote(); }));
  EXPECT_EQ(host.s().table.shown.id, guest.s().table.shown.id);
  EXPECT_EQ(host.s().screen, "game");
  EXPECT_EQ(host.s().modal, "");
  EXPECT_EQ(host.s().table.shown.phase, Phase::setup);
  EXPECT_TRUE(host.s().kit.lang.names.size() == 2);
  // One after the other: a set-up made on a view older than another seat's set-up is late.
  for (Player* p : {&host, &guest}) {
    ASSERT_TRUE(until(host, guest, [&] {
      return p->s().table.motion() <= 0 && host.s().table.shown.rev == guest.s().table.shown.rev;
    }));
    set_table(*p);
    ASSERT_TRUE(until(host, guest, [&] { return !p->net().pending(); }));
    EXPECT_EQ(p->net().error(), "");
  }
  ASSERT_TRUE(until(host, guest, [&] {
    return host.s().table.shown.phase == Phase::turn && guest.s().table.shown.phase == Phase::turn;
  }));

  // Four moves, each made by taps on the screen whose turn it is and seen on the other.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(until(host, guest, [&] {
      return (host.s().table.is_turn() || guest.s().table.is_turn()) &&
             host.s().table.motion() <= 0 && guest.s().table.motion() <= 0;
    }));
    Player& mover = host.s().table.is_turn() ? host : guest;
    Player& other = &mover == &host ? guest : host;
    const std::int64_t rev = other.s().table.shown.rev;
    move(mover);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(until(host, guest, [&] {
      return other.s().table.shown.rev > rev &&
             mover.s().table.shown.rev == other.s().table.shown.rev;
    }));
  }

  // The guest forfeits from the pause panel; both result screens say so.
  ASSERT_TRUE(guest.d->tap("pause"));
  ASSERT_TRUE(guest.d->tap("forfeit"));
  ASSERT_TRUE(guest.d->tap("resign"));
  EXPECT_EQ(guest.s().modal, "");
  ASSERT_TRUE(until(host, guest,
                    [&] { return host.s().screen == "result" && guest.s().screen == "result"; }));
  for (Player* p : {&host, &guest}) {
    EXPECT_TRUE(p->d->shows("Unranked match   •   Player forfeited"));
    EXPECT_FALSE(p->net().watching());
    EXPECT_EQ(p->s().storage->read(persistence::LAST_ONLINE, value::Value("")),
              value::Value(p->s().table.shown.id.str()));
  }
  EXPECT_EQ(guest.s().table.shown.loser, 0);
  EXPECT_NE(host.s().table.shown.loser, 0);

  // Back home and into the online panel: the finished match is not shown again.
  ASSERT_TRUE(host.d->tap("home"));
  ASSERT_TRUE(host.d->tap("online"));
  ASSERT_TRUE(until(host, guest, [&] { return ready(host); }));
  host.d->render();
  EXPECT_EQ(host.s().screen, "home");
  EXPECT_EQ(host.s().modal, "online");
  EXPECT_TRUE(host.d->visible("create"));
}

}  // namespace
}  // namespace ui_test
