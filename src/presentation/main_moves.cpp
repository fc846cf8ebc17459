// The shell's part in choosing and committing moves, taking each new state of the match into
// the screen, and pointer input (taps, drags and the hand's scrolling).
#include <algorithm>
#include <cctype>
#include <cmath>

#include "ai/bot.hpp"
#include "online/remote.hpp"
#include "presentation/main.hpp"
#include "rules/v1.hpp"

namespace presentation {

using game_core::EventType;
using game_core::Phase;
using game_core::SeatView;
using game_core::WindowType;

namespace {

// The card a press or tap is on, or -1.
int card_of(Action a) { return a.act == Act::card ? a.arg : -1; }

// Returns a copy of the viewer's hand (players[0]) in ascending card id, empty when the view has
// no players. reveal_playable_cards() turns positions in this order into scroll offsets.
std::vector<int> sorted_hand(const SeatView& v) {
  std::vector<int> hand;
  if (!v.players.empty())
    for (int c : v.players[0].hand) hand.push_back(c);
  std::sort(hand.begin(), hand.end());
  return hand;
}

}  // namespace

// ---- Choosing and committing moves -----------------------------------------------------------

bool Main::submit_human(std::string_view kind, const std::vector<int>& cards,
                        const std::vector<int>& extra, int slot) {
  if (!session) return false;
  return session->human(kind, cards, extra, slot);
}

// The hint need not run its full 1.7: update_game() and the start of a card drag set toast_time to
// 0 to drop it early.
void Main::notify_hint(const std::string& text) {
  toast = text;
  toast_time = 1.7;
}

std::string Main::locked_text() const {
  // The requirement alone is already on the banner under the pile: say what else works.
  std::string text = table.target_text();
  if (table.shown.opening == 0)
    text += kit.t(" • 2, 3 and 10 always work", " • 2, 3 ו־10 תמיד מותרים");
  return text;
}

// Edits the selection and submits nothing; commit() sends what is chosen. The jump window is
// tested before the turn, so while a jump is possible its rules decide what a tap may pick.
void Main::tap_card(int id) {
  if (table.motion() > 0 || !table.has_view) return;
  if (table.shown.phase == Phase::setup) {
    if (list_has(table.chosen, id))
      table.chosen.clear();
    else
      table.chosen = {id};
  } else if (table.can_jump()) {
    // During a jump, just the window's own cards can be picked, and each toggles independently of
    // the others.
    if (!list_has(table.shown.window->cards, id)) return;
    auto it = std::find(table.chosen.begin(), table.chosen.end(), id);
    if (it != table.chosen.end())
      table.chosen.erase(it);
    else
      table.chosen.push_back(id);
  } else if (table.is_turn()) {
    // Refused before the selection is touched, so an earlier choice survives a tap on a locked
    // card.
    if (!playable(table.shown, id)) {
      play("deny");
      notify_hint(locked_text());
      return;
    }
    // On a turn the chosen cards share one rank. With a 5 chosen, tapping another 5 makes a pair
    // and keeps the bridge; tapping a playable 9 leaves just the 9. Dropping or replacing a card
    // also empties the bridge, which was picked to match the old choice.
    auto it = std::find(table.chosen.begin(), table.chosen.end(), id);
    if (it != table.chosen.end()) {
      table.chosen.erase(it);
      table.bridge.clear();
    } else if (!table.chosen.empty() && rules::rank(table.chosen.front()) == rules::rank(id)) {
      table.chosen.push_back(id);
    } else {
      table.chosen = {id};
      table.bridge.clear();
    }
  } else {
    return;
  }
  if (list_has(table.chosen, id)) {
    table.last_lift = id;
    table.lift_time = 0.11;
    play("flick", -3, 1.17);
  }
}

// A tap on one of the player's three table places means one of three things, tried in order:
// toggle a matching face-up card into the bridge, pick the place to play from once the hand is
// empty, or else open the inspect panel.
void Main::tap_table(int i) {
  if (!table.has_view || i < 0 || i > 2) return;
  const auto& me = table.shown.players[0];
  const int u = me.up[static_cast<std::size_t>(i)];
  if (table.can_bridge() && u >= 0 && rules::rank(u) == rules::rank(table.chosen.front())) {
    auto it = std::find(table.bridge.begin(), table.bridge.end(), u);
    if (it != table.bridge.end())
      table.bridge.erase(it);
    else
      table.bridge.push_back(u);
  } else if (table.is_turn() && me.hand.empty()) {
    const std::string_view src = table.source();
    // The place itself is remembered, not its card, because commit() sends the slot index. Only
    // exactly -1 blocks the pick, so a down card with any other value can still be chosen. A
    // second tap on the same place sets the slot back to -1.
    const int card = src == "up" ? u : src == "down" ? me.down[static_cast<std::size_t>(i)] : -1;
    if (card != -1) table.slot = table.slot == i ? -1 : i;
  } else {
    table.inspect_seat = 0;
    open("inspect");
  }
}

void Main::suggest_table() {
  if (!table.has_view || table.shown.phase != Phase::setup || table.shown.players.empty() ||
      table.shown.players[0].locked || table.motion() > 0)
    return;
  // Works on a copy so that changing the skill does not alter the view on screen.
  SeatView v = table.shown;
  v.skill = ai::NORMAL;  // the Normal choice has no random part, so the nonce does not matter
  const auto cmd = ai::decide(v, 0);
  // Without exactly three cards the places stay as they were; otherwise they are filled in
  // ascending id. Nothing is submitted here, so the player can still change the layout.
  if (!cmd || cmd->cards.size() != 3) return;
  std::vector<int> cards(cmd->cards.begin(), cmd->cards.end());
  std::sort(cards.begin(), cards.end());
  for (std::size_t i = 0; i < 3; ++i) table.placed[i] = cards[i];
  table.chosen.clear();
  play("land");
}

void Main::commit() {
  if (!table.has_view) return;
  bool ok = false;
  if (table.can_jump()) {
    const auto& win = *table.shown.window;
    std::vector<int> cards;
    // A complete window sends all of its cards whatever is chosen. Other windows send the chosen
    // cards, or the whole window when nothing is chosen.
    if (table.chosen.empty() || win.type == WindowType::complete)
      cards.assign(win.cards.begin(), win.cards.end());
    else
      cards = table.chosen;
    ok = submit_human("jump", cards);
  } else if (table.is_turn()) {
    if (table.slot >= 0)
      ok = submit_human(table.source(), {}, {}, table.slot);
    else if (!table.chosen.empty())
      ok = submit_human("play", table.chosen, table.bridge);
  }
  // A refused move leaves the selection in place, since update_game() is what clears it.
  if (ok) update_game();
}

// Records where each card the player just played starts its flight: under the pointer if thrown,
// else its place in the hand, else its face-up place. A card found in none of these gets no entry.
// It must run before the swipe is cleared and the new view shown, because it reads both the
// gesture and the old layout.
void Main::record_release_positions(bool thrown) {
  table.release_positions.clear();
  const game_core::Events* ev = table.events();
  if (!ev || ev->empty()) return;
  const auto& first = (*ev)[0];
  if (first.type != EventType::play || first.seat != 0 || !table.has_view) return;
  const HandLayout layout = table.hand_layout();
  const int dragged = static_cast<int>(table.swipe.ids.size());
  const Vec2 centre = table.swipe.center();
  for (int c : first.cards) {
    auto d = std::find(table.swipe.ids.begin(), table.swipe.ids.end(), c);
    if (thrown && d != table.swipe.ids.end()) {
      const double idx = static_cast<double>(d - table.swipe.ids.begin());
      // Fans the dragged cards 36 apart around the swipe's centre: three cards at centre x 400
      // start at 364, 400 and 436, and two start at 382 and 418.
      table.release_positions[c] = {centre.x + 36 * (idx - (dragged - 1) / 2.0), centre.y};
      continue;
    }
    auto place = std::find_if(layout.cards.begin(), layout.cards.end(),
                              [c](const CardPlace& p) { return p.id == c; });
    if (place != layout.cards.end()) {
      table.release_positions[c] = {place->x, place->y};
      continue;
    }
    const auto& up = table.shown.players[0].up;
    for (int i = 0; i < 3; ++i)
      if (up[static_cast<std::size_t>(i)] == c) table.release_positions[c] = {own_place_x(i), 637};
  }
}

// Takes the session's newest view into the table. The order matters: start positions and the prior
// view come from the old state, then show_view() replaces it, and the sounds, scrolling and banner
// read the new one.
void Main::update_game() {
  if (!session) return;
  // Online: a sent move not answered yet leaves the table as it is.
  if (table.remote() && net->pending() && session->view.rev == table.shown.rev) {
    table.swipe.clear();
    kit.pressed = {};
    request();
    return;
  }
  // Where the player's played cards start their flight.
  const bool thrown = table.swipe.active() && table.swipe.settling <= 0;
  record_release_positions(thrown);
  // The gesture ends; the piles keep the view shown until now while the cards fly.
  table.swipe.clear();
  // With no pressed region left, the button release that may still follow does nothing.
  kit.pressed = {};
  if (table.has_view)
    table.prior_view = table.shown;
  else
    table.prior_view.reset();
  table.show_view(session->view);
  table.note_moves(session->events);
  // The move's sounds, and the heartbeat when the match turns tight.
  if (sound) {
    if (thrown) play("swish");
    std::span<const game_core::Event> list(session->events.begin(), session->events.end());
    sound->move(list, storage->settings, thrown);
    // Needs the new view already shown. The heartbeat is cued only when pressure begins; urgent
    // remembers it, so the cue does not repeat until pressure has lapsed and returned.
    const bool danger = pressure();
    if (danger && !sound->urgent && table.shown.phase != Phase::finished)
      sound->cue(session->duration, "heart", -2);
    sound->urgent = danger;
  }
  // Nothing stays chosen; the hand scrolls to a card that may be played.
  table.chosen.clear();
  table.bridge.clear();
  table.slot = -1;
  // Back to the start first, so that reveal_playable_cards() judges what is visible from there and
  // moves on only if needed.
  table.scroll = 0;
  toast_time = 0;
  reveal_playable_cards();
  // The feedback banner for what the move did.
  set_feedback();
  request();
}

// Later events overwrite earlier ones, so a play of a 7 followed by a burn shows just the burn
// text. A play first zeroes the timer, which removes the old banner even when the new card has no
// text of its own.
void Main::set_feedback() {
  for (const auto& e : session->events) {
    const std::string name = kit.lang.player(std::max(0, e.seat));
    std::string text;
    switch (e.type) {
      case EventType::play: {
        table.feedback_time = 0;
        if (e.cards.empty()) break;
        const int r = rules::rank(e.cards[0]);
        if (r == 2) text = kit.t("Reset", "איפוס");
        if (r == 3) text = kit.t("Transparent", "שקוף");
        if (r == 7) text = kit.t("Low", "נמוך");
        // The count is the number of cards played: two 8s show "Skip ×2".
        if (r == 8) text = kit.t("Skip", "דילוג") + " ×" + std::to_string(e.cards.size());
        break;
      }
      case EventType::skip:
        text = kit.t("Skipped • ", "דילוג • ") + name;
        break;
      case EventType::burn:
        text = kit.t("Pile burned!", "הערימה נשרפה!");
        break;
      case EventType::safe:
        text = name + kit.t(" • Safe!", " • בחוץ!");
        break;
      case EventType::take:
        text = name + kit.t(" took ", " • איסוף ") + std::to_string(e.count);
        break;
      default:
        break;
    }
    if (!text.empty()) {
      table.feedback = text;
      table.feedback_time = 1.55;
    }
  }
}

// True once the stock is empty, the viewer is not yet safe, and some player, the viewer included,
// is down to playing from the table cards.
bool Main::pressure() const {
  if (!table.has_view || table.shown.stock > 0 || list_has(table.shown.safe, 0)) return false;
  for (const auto& p : table.shown.players) {
    const std::string_view s = rules::source(p);
    if (s == "up" || s == "down") return true;
  }
  return false;
}

void Main::reveal_playable_cards() {
  if (!table.has_view || table.shown.players.empty()) return;
  const std::vector<int> hand = sorted_hand(table.shown);
  if (table.prefs().hints && table.is_turn() && hand.size() > 3) {
    const HandLayout layout = table.hand_layout();
    const bool any_shown =
        std::any_of(layout.cards.begin(), layout.cards.end(),
                    [this](const CardPlace& c) { return playable(table.shown, c.id); });
    if (layout.paged && !any_shown) {
      for (std::size_t i = 0; i < hand.size(); ++i) {
        if (playable(table.shown, hand[i])) {
          // Leaves up to two cards visible before the first playable one: index 7 scrolls to 5,
          // index 1 stays at 0.
          table.scroll = std::max(0, static_cast<int>(i) - 2);
          break;
        }
      }
    }
  }
  if (table.shown.phase == Phase::interrupt && table.shown.window &&
      table.shown.window->id != last_window) {
    // Each new window moves the hand to its first card once, whether or not hints are on; seeing
    // the same id again does not.
    last_window = table.shown.window->id;
    if (!table.shown.window->cards.empty()) {
      auto it = std::find(hand.begin(), hand.end(), table.shown.window->cards[0]);
      if (it != hand.end()) table.scroll = std::max(0, static_cast<int>(it - hand.begin()) - 2);
    }
  }
}

// ---- Pointer input -----------------------------------------------------------------------------

Vec2 Main::to_board(double px, double py) const {
  // Undoes the board's offset and scale: with offset 100 and scale 2, pixel 500 becomes 200. A
  // scale that is not positive counts as 1, which avoids dividing by zero.
  const BoardFit fit = kit.window ? fit_board(kit.window()) : BoardFit{};
  const double z = fit.scale > 0 ? fit.scale : 1;
  return {(px - fit.offset_x) / z, (py - fit.offset_y) / z};
}

Action Main::locate(Vec2 pos) const {
  return region_at(kit.hits, {static_cast<float>(pos.x), static_cast<float>(pos.y)});
}

void Main::input(const Input& e) {
  if (!started_) return;
  if (e.type == Input::Type::key) {
    key(e);
    return;
  }
  const Vec2 at = to_board(e.x, e.y);
  // Playing with the pointer hides the keyboard's ring; a motion event that does not move
  // (sent by some systems on focus changes) keeps it.
  if (key_focus.shown && (e.type != Input::Type::motion || at != pointer)) {
    key_focus.shown = false;
    request();
  }
  pointer = at;
  const Action id = locate(pointer);
  if (id != kit.hover) {
    kit.hover = id;
    request();
  }
  switch (e.type) {
    case Input::Type::motion:
      move_pointer();
      return;
    case Input::Type::wheel:
      // The wheel is ignored during a press, so the hand cannot shift under a card being dragged.
      // Only the direction counts, one card per event.
      if (modal.empty() && !kit.pressed && e.wheel != 0) {
        table.scroll += e.wheel > 0 ? -1 : 1;
        request();
      }
      return;
    case Input::Type::press:
      if (e.button != 1) return;
      table.swipe.clear();
      down_at = pointer;
      dragging = false;
      scrolling = false;
      kit.pressed = id;
      // Remembers the revision the press was made on. If another view arrives before the release,
      // the gesture is dropped and not applied to a table the player had not seen.
      down_rev = table.has_view ? table.shown.rev : -1;
      if (screen == "game" && table.motion() > 0 && card_of(id) >= 0) kit.pressed = {};
      if (kit.pressed) play("tap");
      break;
    case Input::Type::release:
      if (e.button != 1) return;
      if (kit.pressed && (table.has_view ? table.shown.rev : -1) == down_rev) {
        // Applies the final position first, so a release far from the press counts as a drag even
        // if no motion event came between. A drag is never also handled as a tap.
        move_pointer();
        if (dragging)
          release_card();
        else if (id == kit.pressed)
          action(id);
      }
      kit.pressed = {};
      break;
    default:
      break;
  }
  request();
}

void Main::move_pointer() {
  const int card = card_of(kit.pressed);
  if (card < 0 || !modal.empty() || screen != "game" || !table.has_view ||
      table.shown.rev != down_rev || table.motion() > 0)
    return;
  const Vec2 d = pointer - down_at;
  const bool setup = table.shown.phase == Phase::setup;
  if (!dragging) {
    if (length(d) < Swipe::START) return;
    dragging = true;
    // A mostly sideways drag on a paged hand scrolls it; other drags pick up cards, during setup
    // or on the player's turn. At other times the drag starts nothing, and its release does
    // nothing either.
    scrolling = !setup && std::abs(d.x) > std::abs(d.y) && table.hand_layout().paged;
    if (!scrolling && (setup || table.is_turn())) {
      Vec2 centre = down_at;
      const Action key{Act::card, card};
      for (auto it = kit.hits.rbegin(); it != kit.hits.rend(); ++it) {
        if (it->action == key) {
          centre = {it->rect.cx(), it->rect.cy()};
          break;
        }
      }
      // Dragging a chosen card carries the whole selection along; an unchosen card, or any card
      // during setup, travels alone.
      std::vector<int> cards =
          !setup && list_has(table.chosen, card) ? table.chosen : std::vector<int>{card};
      toast_time = 0;
      table.swipe.begin(cards, centre, setup, setup || playable(table.shown, card));
      play("flick", -4, 1.18);
    }
  }
  if (scrolling) {
    if (std::abs(d.x) > 51) {
      const int before = table.scroll;
      // One card per full 51 units, truncated: a drag of 120 to the left adds 2 to the scroll. The
      // origin then moves to the pointer, so the remaining 18 are not carried over. The flick
      // compares the scroll after hand_layout() has run.
      table.scroll -= static_cast<int>(d.x / 51);
      table.hand_layout();
      if (table.scroll != before) play("flick", -9, 1.2);
      down_at = pointer;
    }
  } else if (table.swipe.active()) {
    table.swipe.track(d, pointer, kit.mid, table.prefs().reduced);
  }
  request();
}

void Main::release_card() {
  if (!table.swipe.active()) return;
  const bool reduced = table.prefs().reduced;
  if (table.swipe.target >= 0 && table.swipe.setup) {
    const int target = table.swipe.target;
    table.chosen = table.swipe.ids;
    action({Act::slot, target});
    // The cards come to rest over the chosen place: targets 0, 1 and 2 lie at mid - 180, mid and
    // mid + 180.
    table.swipe.settle({kit.mid + 180 * (target - 1), 278}, reduced);
    return;
  }
  if (table.swipe.target >= 0) {
    std::vector<int> extras;
    // The bridge belongs to the chosen cards, so it goes along only when the dragged card is one
    // of them.
    if (list_has(table.chosen, table.swipe.ids.front())) extras = table.bridge;
    // On success update_game() takes over the gesture, so this returns before the settling below.
    // A refused play falls through and the cards glide back to where they were picked up.
    if (table.is_turn() && submit_human("play", table.swipe.ids, extras)) {
      update_game();
      return;
    }
  }
  if (!table.swipe.allowed) {
    notify_hint(locked_text());
    play("deny");
  } else {
    play("flick", -5, 0.85);
  }
  table.swipe.settle(table.swipe.origin, reduced);
}

}  // namespace presentation
