// The table state the screen keeps and the queries every part of it asks of the shown view.
#include "presentation/board.hpp"

#include "online/remote.hpp"
#include "presentation/setup_screen.hpp"
#include "timing/timing.hpp"

namespace presentation {

using game_core::Event;
using game_core::EventType;
using game_core::SeatView;

// Stores the caller's view in `shown` and raises has_view, which the turn queries below test
// before they look at `shown`.
void Board::show_view(const SeatView& view) {
  shown = view;
  has_view = true;
}

void Board::forget_view() {
  shown = SeatView{};
  has_view = false;
}

// Falls back to the shared defaults while no store exists, so callers can read a setting without a
// null test. The reference points into the store itself.
const persistence::Settings& Board::prefs() const {
  return state_.storage ? state_.storage->settings : persistence::DEFAULT;
}

bool Board::remote() const { return online::as_remote(state_.session.get()) != nullptr; }

// The remote() test comes first, so a local match reports false whatever the client is doing. The
// null test on net guards the call after it.
bool Board::pending() const { return remote() && state_.net && state_.net->pending(); }
// Time left in the current move's animation: it runs down from duration() to 0, which is why
// progress is computed elsewhere as 1 - motion / duration.
double Board::motion() const { return state_.session ? state_.session->motion : 0.0; }
double Board::duration() const { return state_.session ? state_.session->duration : 0.0; }
double Board::remaining() const { return state_.session ? state_.session->remaining : 0.0; }
const game_core::Events* Board::events() const {
  return state_.session ? &state_.session->events : nullptr;
}

// The has_view test keeps an empty view from being judged. The presentation:: prefix is needed
// here and in the queries below, because the plain name would find the member and hide the free
// function.
bool Board::is_turn() const {
  return has_view && presentation::is_turn(shown, motion(), pending());
}
bool Board::can_jump() const {
  return has_view && presentation::can_jump(shown, motion(), pending());
}
bool Board::can_bridge() const {
  return has_view && presentation::can_bridge(shown, motion(), pending(), chosen);
}
bool Board::hand_blocked() const {
  return has_view && presentation::hand_blocked(shown, motion(), pending());
}
std::string Board::target_text() const { return presentation::target_text(shown, kit.lang); }
std::string_view Board::source() const { return own_source(shown); }

double Board::seat_x(int i) const {
  return presentation::seat_x(i, static_cast<int>(shown.players.size()), kit.w);
}

// Height a selected card is raised by. The card lifted last eases up as lift_time runs out: at
// 0.11 it is 0, at 0.055 it is 20 * (1 - 0.25) = 15, at 0 the full 20. Other selected cards, and
// all of them under reduced motion, sit at 20 straight away.
double Board::rise(int id) const {
  if (!list_has(chosen, id)) return 0;
  if (id == last_lift && lift_time > 0 && !prefs().reduced) {
    double f = lift_time / 0.11;
    return 20 * (1 - f * f);
  }
  return 20;
}

// Not const, unlike the drawing methods, because laying out the hand may move `scroll`. With no
// players in the view the hand is laid out as empty.
HandLayout Board::hand_layout() {
  std::vector<int> hand;
  if (!shown.players.empty())
    for (int c : shown.players[0].hand) hand.push_back(c);
  return presentation::hand_layout(std::move(hand), kit.w, scroll,
                                   [this](int id) { return rise(id); });
}

void Board::setup_screen() const {
  const game_core::Events* ev = events();
  std::optional<double> deal;
  // Deal progress is set only while a move is running whose first event is a deal; otherwise it
  // stays empty. With 3 of 4 seconds left it is 0.25, and a zero duration counts as finished.
  if (motion() > 0 && ev && !ev->empty() && (*ev)[0].type == EventType::deal) {
    const double dur = duration();
    deal = dur > 0 ? 1 - motion() / dur : 1;
  }
  presentation::setup_screen(kit, {.view = shown,
                                   .placed = placed,
                                   .chosen = chosen,
                                   .dragged = swipe.ids,
                                   .drop_slot = swipe.active() && swipe.setup ? swipe.target : -1,
                                   .deal = deal,
                                   .rise = [this](int id) { return rise(id); }});
}

// Time elapsed in the move, with the speed settings taken back out, so it can be compared directly
// with play_time() and the timing constants at any animation speed.
double Board::motion_time() const {
  return timing::unscaled(duration() - motion(), {prefs().fast, prefs().reduced});
}

double Board::play_time() const {
  const game_core::Events* ev = events();
  return ev ? timing::impact_seconds(*ev) : 0;
}

// ---- Opponents' last moves ----------------------------------------------------------------

void Board::note_moves(const game_core::Events& events) {
  std::array<bool, 4> begun{};  // seats whose new move began in this list
  // Returns the seat's note, or null for a seat outside the array. The first event of a seat in
  // this list wipes its previous move; later ones add to the same note, so a play followed by a
  // burn shows both.
  auto note = [&](int seat) -> MoveNote* {
    if (seat < 0 || seat >= static_cast<int>(move_notes.size())) return nullptr;
    auto& n = move_notes[static_cast<std::size_t>(seat)];
    if (!begun[static_cast<std::size_t>(seat)]) n = MoveNote{};
    begun[static_cast<std::size_t>(seat)] = true;
    return &n;
  };
  for (const Event& e : events) {
    switch (e.type) {
      case EventType::play:
        if (MoveNote* n = note(e.seat)) {
          for (int c : e.cards) n->cards.push_back(c);
          last_player = e.seat;
        }
        break;
      case EventType::take:
        if (MoveNote* n = note(e.seat)) n->took = e.count;
        break;
      case EventType::burn:
        if (MoveNote* n = note(e.seat)) n->burned = true;
        break;
      // The event's seat is the one passed over, so it is appended to the last player's note
      // directly. Going through note() could wipe the play it belongs to when the skip arrives in
      // a later list.
      case EventType::skip:
        // Skips can come with a later command (a jump-in window closing after the eights).
        if (last_player >= 0 && last_player < static_cast<int>(move_notes.size()))
          move_notes[static_cast<std::size_t>(last_player)].skipped.push_back(e.seat);
        break;
      default:
        break;
    }
  }
}

// With last_player back at -1, skips are ignored until somebody plays again.
void Board::forget_moves() {
  move_notes = {};
  last_player = -1;
}

}  // namespace presentation
