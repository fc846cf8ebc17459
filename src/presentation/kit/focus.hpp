// Keyboard focus: the control that the keyboard acts on. The chain of focusable controls is
// the hit regions that the last redraw pass recorded, in drawing order, so every control a
// pointer can reach (buttons, switches, hand and table cards) can take the focus without
// being listed anywhere, and a panel, which clears the regions beneath it, keeps the focus
// among its own controls.
//
// The focus is kept by the identity of its control (its action), not by a position in the
// list, so it stays on the same control from pass to pass while the controls around it come
// and go. Arrows move it to the nearest control on screen in that direction; Tab moves it in
// reading order (rows from the top, each row from the reading start: the left in English, the
// right in Hebrew). The ring shows only while the keyboard is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/kit/paint.hpp"

namespace presentation {

// How a navigation key moves the focus.
enum class Step : std::uint8_t { left, right, up, down, next, previous };

// One control by identity: its action and which of the regions recording that action it is,
// counted in drawing order (a screen may draw one action twice: the pause panel's close
// button and its Resume button both close it).
struct FocusKey {
  Action action;
  int nth = 0;
  constexpr bool operator==(const FocusKey&) const = default;
};

FocusKey key_of(const std::vector<HitRegion>& hits, std::size_t index);
std::optional<std::size_t> find_key(const std::vector<HitRegion>& hits, FocusKey key);

// The regions a pointer can reach: all but those that regions recorded later cover entirely.
// Indices into hits, in drawing order.
std::vector<std::size_t> reachable(const std::vector<HitRegion>& hits);

// `among` in reading order: rows from the top (a region joins a row when at least half of the
// shorter one's height is shared with the row's first region), each row from its reading
// start, right to left when rtl.
std::vector<std::size_t> reading_order(const std::vector<HitRegion>& hits,
                                       std::vector<std::size_t> among, bool rtl);

// The region of `among` that an arrow moves to from region `from`: of the regions whose
// centre lies ahead in that direction, those level with `from` (sharing part of its span
// across the direction) come first, then those within 45 degrees, then the rest; within a
// tier the nearest, where being off to the side counts three times as much as distance
// ahead. nullopt when nothing lies ahead. Arrows are directions on screen, the same in both
// languages.
std::optional<std::size_t> toward(const std::vector<HitRegion>& hits,
                                  const std::vector<std::size_t>& among, std::size_t from,
                                  Step step);

class Focus {
 public:
  // The ring shows: the keyboard is in use. The first pointer move hides it, the first
  // navigation key shows it again.
  bool shown = false;

  // Where the focus stands among this pass's regions. `context` names the screen and the
  // panel over it: on a change the focus of the context left is remembered, and a context seen
  // before gets back its last focus (closing a panel returns to the control that opened it).
  // A focused control that is gone hands the focus to the nearest control of the same kind
  // close by (the next card of the hand after one was played); else, and without any focus,
  // it goes to the first region recording `preferred`, else to the control nearest to the
  // one that went, else to the largest region, the first in reading order among equals.
  std::optional<std::size_t> resolve(const std::vector<HitRegion>& hits, std::string_view context,
                                     Action preferred, bool rtl);
  // Moves the resolved focus one step; false when it stays where it is.
  bool move(const std::vector<HitRegion>& hits, Step step, bool rtl);
  // Puts the focus on a control of `context` that the next pass will draw (a card scrolled
  // into view).
  void focus_on(FocusKey key, std::string_view context);
  std::optional<FocusKey> key() const { return key_; }
  // The region resolved last, if any.
  std::optional<std::size_t> index() const { return index_; }

 private:
  struct Memory {
    FocusKey key;
    Rect rect;
  };
  std::optional<FocusKey> key_;
  Rect rect_{};  // where the focused control was last drawn
  std::optional<std::size_t> index_;
  std::string context_;
  std::map<std::string, Memory, std::less<>> remembered_;
};

// The ring's colours: a light line with a dark rim, so it reads on the dark table, on light
// cards and on every button face, and differs from the gold, green and aqua edges that mark
// chosen and playable cards.
inline constexpr Color FOCUS_RING = PAPER;
inline constexpr Color FOCUS_RIM = DARK;

// Draws the focus ring around a region's rectangle (corner form, logical units).
void focus_ring(Paint& kit, const Rect& r);

}  // namespace presentation
