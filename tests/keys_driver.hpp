// KeyPlayer: a player who has only the keyboard. It reads where the focus ring stands and
// where the control it wants was drawn, and presses arrow keys towards it, as someone
// looking at the screen would; it never sends a pointer event.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "presentation/kit/focus.hpp"
#include "ui_driver.hpp"

namespace ui_test {

class KeyPlayer {
 public:
  explicit KeyPlayer(UiDriver& d) : d_(d) {}

  // The action under the ring, "" when no ring shows.
  std::string focused() const {
    const auto f = d_.screen.focused();
    return f ? presentation::to_string(f->action) : "";
  }

  // The ring as drawn in the last pass: the rectangle of the bright line, if one was drawn.
  std::optional<platform::Rect> ring() const {
    for (const platform::Prim* p : d_.canvas.of_kind(platform::PrimKind::Box))
      if (p->style.edge == presentation::FOCUS_RING && p->style.border == 5 && p->style.fill.a == 0)
        return p->rect;
    return std::nullopt;
  }

  // Moves the focus onto the control `id` with the arrows only; false when it cannot get
  // there. The way is found as a player finds it, by where each arrow leads from here (the
  // kit's own rule on the regions drawn), one key at a time. A hand card paged out of view
  // is reached by arrowing along the hand.
  bool focus_to(std::string_view id, int limit = 80) {
    if (focused().empty()) d_.key("down");  // the first key only shows the ring
    for (int i = 0; i < limit; ++i) {
      const std::string at = focused();
      if (at.empty()) return false;
      if (at == id) return true;
      std::string target(id);
      if (!index_of(target)) {
        // A hand card out of view: along the hand, towards its place in the sorted hand.
        const int want = card_of(id), have = card_of(at);
        if (want < 0) return false;
        if (have >= 0) {
          if (!press(want > have ? "right" : "left")) return false;
          continue;
        }
        const auto hand = d_.screen.table.hand_layout();
        if (hand.cards.empty()) return false;
        target = "card/" + std::to_string(hand.cards.front().id);
      }
      const std::optional<std::string> key = first_key(target);
      if (!key || !press(*key)) return false;
    }
    return false;
  }

  // Focuses `id` and presses `key` on it.
  bool press_on(std::string_view id, std::string key = "enter") {
    if (!focus_to(id)) return false;
    d_.key(std::move(key));
    return true;
  }

  int keys = 0;  // keys pressed, moves and presses alike

 private:
  // Presses a navigation key; false when the focus did not move.
  bool press(const std::string& key) {
    const std::string before = focused();
    const int scroll = d_.screen.table.scroll;
    d_.key(key);
    ++keys;
    return focused() != before || d_.screen.table.scroll != scroll;
  }

  std::optional<std::size_t> index_of(std::string_view id) const {
    const auto& hits = d_.screen.kit.hits;
    for (std::size_t i : presentation::reachable(hits))
      if (presentation::to_string(hits[i].action) == id) return i;
    return std::nullopt;
  }

  // The first arrow of a shortest way from the focus to `id`, by where each arrow leads.
  std::optional<std::string> first_key(std::string_view id) const {
    using presentation::Step;
    const auto& hits = d_.screen.kit.hits;
    const auto from = d_.screen.key_focus.index();
    const auto to = index_of(id);
    if (!from || !to) return std::nullopt;
    const std::vector<std::size_t> live = presentation::reachable(hits);
    const std::pair<Step, const char*> arrows[] = {
        {Step::left, "left"}, {Step::right, "right"}, {Step::up, "up"}, {Step::down, "down"}};
    std::map<std::size_t, std::string> first{{*from, ""}};
    std::deque<std::size_t> queue{*from};
    while (!queue.empty()) {
      const std::size_t i = queue.front();
      queue.pop_front();
      if (i == *to) return first[i];
      for (const auto& [step, name] : arrows) {
        const auto j = presentation::toward(hits, live, i, step);
        if (!j || first.count(*j)) continue;
        first[*j] = i == *from ? std::string(name) : first[i];
        queue.push_back(*j);
      }
    }
    return std::nullopt;
  }

  static int card_of(std::string_view id) {
    if (id.substr(0, 5) != "card/") return -1;
    return std::stoi(std::string(id.substr(5)));
  }

  UiDriver& d_;
};

}  // namespace ui_test
