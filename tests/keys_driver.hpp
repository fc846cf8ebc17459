// KeyPlayer: a player who has only the keyboard. It reads where the focus ring stands and
// where the control it wants was drawn, and presses arrow keys towards it, as someone
// looking at the screen would; it never sends a pointer event.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  // there. A hand card that is paged out of view is reached by arrowing along the hand.
  bool focus_to(std::string_view id, int limit = 80) {
    if (focused().empty()) d_.key("down");  // the first key only shows the ring
    for (int i = 0; i < limit; ++i) {
      const std::string at = focused();
      if (at.empty()) return false;
      if (at == id) return true;
      const auto from = d_.screen.focused()->rect;
      std::optional<platform::Rect> to = rect_of(id);
      if (!to) {
        // A hand card out of view: along the hand, towards its place in the sorted hand.
        const int want = card_of(id), have = card_of(at);
        if (want < 0) return false;
        if (have < 0) {
          const auto hand = d_.screen.hand_layout();
          if (hand.cards.empty()) return false;
          to = rect_of("card/" + std::to_string(hand.cards.front().id));
          if (!to) return false;
        } else {
          if (!press(want > have ? "right" : "left")) return false;
          continue;
        }
      }
      const double dx = to->cx() - from.cx(), dy = to->cy() - from.cy();
      const bool rows = std::abs(dy) > 60 && std::abs(dy) > 0.35 * std::abs(dx);
      const std::string across = dx > 0 ? "right" : "left", along = dy > 0 ? "down" : "up";
      const std::string first = rows ? along : across, second = rows ? across : along;
      if (!press(first) && !press(second)) return false;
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
    const int scroll = d_.screen.scroll;
    d_.key(key);
    ++keys;
    return focused() != before || d_.screen.scroll != scroll;
  }

  std::optional<platform::Rect> rect_of(std::string_view id) const {
    for (const auto& h : d_.screen.hits)
      if (presentation::to_string(h.action) == id) return h.rect;
    return std::nullopt;
  }

  static int card_of(std::string_view id) {
    if (id.substr(0, 5) != "card/") return -1;
    return std::stoi(std::string(id.substr(5)));
  }

  UiDriver& d_;
};

}  // namespace ui_test
