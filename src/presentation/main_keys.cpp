// The shell's keyboard: a focus that the arrows and Tab move over the controls the last pass
// drew, Enter and Space that press the focused control, and the table's shortcut keys. What
// a key does is what a tap on the same control does, so the keyboard reaches exactly what
// the pointer reaches.
#include <algorithm>
#include <cctype>

#include "presentation/main.hpp"

namespace presentation {

using game_core::Phase;

namespace {

std::optional<Step> step_of(std::string_view key) {
  if (key == "left") return Step::left;
  if (key == "right") return Step::right;
  if (key == "up") return Step::up;
  if (key == "down") return Step::down;
  if (key == "tab") return Step::next;
  if (key == "shift+tab") return Step::previous;
  return std::nullopt;
}

}  // namespace

void Main::key(const Input& e) {
  if (e.key == "escape") {
    go_back();
    return;
  }
  // While the online panel shows no room, digits and Backspace type the room's code and
  // Enter joins with it; Enter acts on the focused control only while the ring shows, after
  // the arrows or Tab brought it there. Typing puts the ring away again.
  if (modal == "online" && net->current().size() == 0) {
    const bool digit = e.key.size() == 1 && std::isdigit(static_cast<unsigned char>(e.key[0]));
    if (digit || e.key == "backspace" || (e.key == "enter" && !key_focus.shown)) {
      key_focus.shown = false;
      action({Act::digit, digit                  ? e.key[0] - '0'
                          : e.key == "backspace" ? DIGIT_ERASE
                                                 : DIGIT_JOIN});
      return;
    }
  }
  if (const auto step = step_of(e.key)) {
    navigate(*step);
  } else if (e.key == "enter" || e.key == "space") {
    // A key pressed while the ring is hidden only shows where it would act.
    if (!show_focus()) activate(e.key == "enter");
  } else if (e.key == "t") {
    press_region(Act::take);
  } else if (e.key == "j") {
    if (table.can_jump()) press_region(Act::play);
  }
}

bool Main::show_focus() {
  if (key_focus.shown) return false;
  key_focus.shown = true;
  kit.hover = {};  // the pointer's hover look would read as a second focus
  key_focus.resolve(kit.hits, focus_context(), focus_preference(), kit.lang.hebrew);
  request();
  return true;
}

void Main::navigate(Step step) {
  if (show_focus()) return;
  // Until the next pass has drawn a control just scrolled into view there is nothing to
  // move from.
  if (!key_focus.index()) return;
  if (scroll_focus(step) || key_focus.move(kit.hits, step, kit.lang.hebrew)) request();
}

bool Main::scroll_focus(Step step) {
  // An arrow past the last shown card of a paged hand pages it by one card, as a drag does,
  // and the focus goes on to the card that comes into view.
  if (step != Step::left && step != Step::right) return false;
  if (screen != "game" || !modal.empty() || !table.has_view || table.shown.phase == Phase::setup)
    return false;
  const auto at = focused();
  if (!at || at->action.act != Act::card) return false;
  std::vector<int> hand(table.shown.players[0].hand.begin(), table.shown.players[0].hand.end());
  std::sort(hand.begin(), hand.end());
  const auto it = std::find(hand.begin(), hand.end(), at->action.arg);
  if (it == hand.end()) return false;
  const auto i = it - hand.begin() + (step == Step::right ? 1 : -1);
  if (i < 0 || i >= static_cast<long>(hand.size())) return false;
  const int next = hand[static_cast<std::size_t>(i)];
  const HandLayout layout = table.hand_layout();
  if (std::any_of(layout.cards.begin(), layout.cards.end(),
                  [next](const CardPlace& c) { return c.id == next; }))
    return false;
  table.scroll += step == Step::right ? 1 : -1;
  table.hand_layout();
  play("flick", -9, 1.2);
  key_focus.focus_on({{Act::card, next}, 0}, focus_context());
  return true;
}

void Main::activate(bool and_play) {
  const auto at = focused();
  if (!at) return;
  const Action a = at->action;
  // A press on a card while cards fly is dropped, by the keyboard as by the pointer.
  if (a.act == Act::card && screen == "game" && table.motion() > 0) return;
  play("tap");
  if (!and_play) {
    action(a);
    return;
  }
  // Enter chooses and plays: what the pointer does with a tap on the control and a tap on
  // the button that commits it.
  const bool on_table = screen == "game" && table.has_view && !table.shown.players.empty();
  if (a.act == Act::card && on_table && table.shown.phase == Phase::setup) {
    if (!list_has(table.chosen, a.arg)) action(a);
    const auto empty = std::find(table.placed.begin(), table.placed.end(), -1);
    if (list_has(table.chosen, a.arg) && empty != table.placed.end())
      action({Act::slot, static_cast<int>(empty - table.placed.begin())});
  } else if (a.act == Act::card && on_table) {
    if (!list_has(table.chosen, a.arg)) action(a);
    if (list_has(table.chosen, a.arg) && modal.empty()) action({Act::play});
  } else if (a.act == Act::table && on_table && a.arg >= 0 && a.arg < 3) {
    const int up = table.shown.players[0].up[static_cast<std::size_t>(a.arg)];
    const auto picked = [&] {
      return table.slot == a.arg || (up >= 0 && list_has(table.bridge, up));
    };
    if (!picked()) action(a);
    if (picked() && modal.empty()) action({Act::play});
  } else if (a.act == Act::lesson) {
    action(a);
    if (screen == "tutorial" && menus.lesson_pick == a.arg && !menus.lesson_done)
      action({Act::attempt});
  } else {
    action(a);
  }
}

bool Main::press_region(Act act) {
  for (const std::size_t i : reachable(kit.hits)) {
    if (kit.hits[i].action.act != act) continue;
    play("tap");
    action(kit.hits[i].action);
    return true;
  }
  return false;
}

std::optional<HitRegion> Main::focused() const {
  const auto i = key_focus.index();
  if (!key_focus.shown || !i || *i >= kit.hits.size()) return std::nullopt;
  return kit.hits[*i];
}

std::string Main::focus_context() const { return screen + "|" + modal; }

Action Main::focus_preference() {
  if (!modal.empty()) {
    // A confirmation starts on the answer that changes nothing.
    if (modal == "replace" || modal == "restart" || modal == "leave") return {Act::cancel};
    return {};
  }
  if (screen == "tutorial") return {Act::lesson, 0};
  if (screen == "result") return {Act::rematch};
  if (screen != "game" || !table.has_view || table.shown.players.empty()) return {};
  const auto& me = table.shown.players[0];
  if (table.shown.phase == Phase::setup) {
    std::vector<int> hand(me.hand.begin(), me.hand.end());
    std::sort(hand.begin(), hand.end());
    for (int c : hand)
      if (!list_has(table.placed, c)) return {Act::card, c};
    return {Act::confirm};
  }
  // On the table: a card that can be played now, else the first shown card, else a table
  // place with a card on it.
  const HandLayout layout = table.hand_layout();
  for (const CardPlace& c : layout.cards) {
    if (table.can_jump() ? list_has(table.shown.window->cards, c.id)
                         : !table.is_turn() || playable(table.shown, c.id))
      return {Act::card, c.id};
  }
  if (!layout.cards.empty()) return {Act::card, layout.cards.front().id};
  for (int i = 0; i < 3; ++i)
    if (me.up[static_cast<std::size_t>(i)] >= 0 || me.down[static_cast<std::size_t>(i)] != -1)
      return {Act::table, i};
  return {};
}

void Main::draw_focus() {
  if (!key_focus.shown) return;
  if (const auto i =
          key_focus.resolve(kit.hits, focus_context(), focus_preference(), kit.lang.hebrew))
    focus_ring(kit, kit.hits[*i].rect);
}

}  // namespace presentation
