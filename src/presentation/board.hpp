// Board: the table of the screen object, held by the shell (Main). It draws the "game"
// screen: the set-up screen (the unit of setup_screen.hpp, handed this table's state), the
// table (opponents, piles, the player's table cards and paged hand), the turn controls and
// banners, the drag overlay and every move animation, through the shell's drawing kit. It
// holds the table state (selection, banners, lift) that the shell changes; it reads the
// shell's long-lived objects through BoardState. Drawing changes none of that state: every
// drawing method is const.
//
// Units: logical board units; animation and banner times in seconds.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_core/game.hpp"
#include "game_session/session.hpp"
#include "online/client.hpp"
#include "persistence/store.hpp"
#include "presentation/board_turn.hpp"
#include "presentation/kit/board_layout.hpp"
#include "presentation/kit/paint.hpp"
#include "presentation/kit/swipe.hpp"

namespace presentation {

// The shell's long-lived objects the table reads: the settings, the match and whether an
// online request is in flight, and the shell's toast. Changed by the shell only.
struct BoardState {
  const std::unique_ptr<online::Client>& net;
  const std::unique_ptr<persistence::Store>& storage;
  const std::unique_ptr<game_session::MatchSession>& session;
  // The refusal shown over the cards while its time runs; the shell sets both.
  const std::string& toast;
  const double& toast_time;
};

class Board {
 public:
  Board(Paint& kit, BoardState state) : kit(kit), state_(state) {}

  // The shell's drawing kit, which every part of the screen draws through.
  Paint& kit;

  // --- Table state ----------------------------------------------------------------------
  std::vector<int> chosen;                   // selected hand cards
  std::array<int, 3> placed = {-1, -1, -1};  // set-up slots
  std::vector<int> bridge;                   // face-up cards added to a play of the whole hand
  int slot = -1;                             // chosen table place
  int scroll = 0;                            // first shown hand card
  std::string feedback;
  double feedback_time = 0;
  int inspect_seat = 0;
  int last_lift = -1;
  double lift_time = 0;
  double time = 0;

  // The view shown before the last update: the piles keep it while played cards fly.
  std::optional<game_core::SeatView> prior_view;
  Swipe swipe;
  // Card id -> where a card of the player's last play starts its flight.
  std::map<int, Vec2> release_positions;

  // What an opponent did in its last move, shown under its plate until its next move.
  struct MoveNote {
    game_core::CardList cards;    // played, in order
    int took = -1;                // cards taken with the pile; -1 when none
    bool burned = false;          // the move burned the pile
    game_core::CardList skipped;  // seats its eights skipped
  };
  std::array<MoveNote, 4> move_notes{};
  int last_player = -1;  // the seat that played last: the skips that follow are its doing
  // Takes the events of a new move into move_notes.
  void note_moves(const game_core::Events& events);
  void forget_moves();

  // The shown view; changed through show_view / forget_view.
  game_core::SeatView shown;
  bool has_view = false;
  void show_view(const game_core::SeatView& view);
  void forget_view();

  // --- Queries --------------------------------------------------------------------------
  // The player's settings (the defaults before the store exists).
  const persistence::Settings& prefs() const;
  bool remote() const;
  // An online request is in flight (only a remote match has any).
  bool pending() const;
  double motion() const;
  double duration() const;
  double remaining() const;
  const game_core::Events* events() const;

  bool is_turn() const;
  bool can_jump() const;
  bool can_bridge() const;
  bool hand_blocked() const;
  std::string target_text() const;
  std::string_view source() const;  // seat 0's zone

  double seat_x(int i) const;
  double rise(int id) const;
  // The visible part of the hand; keeps `scroll` within the hand as the hand shrinks or the
  // window narrows.
  HandLayout hand_layout();

  double motion_time() const;
  double play_time() const;

  // --- Drawing (const: only the kit changes) ---------------------------------------------
  // The set-up screen (setup_screen.hpp) with this table's slots, choice and drag.
  void setup_screen() const;
  void opponent(int i) const;
  void move_note(int i) const;  // seat i's last move, under its table cards
  void piles() const;
  void own_table() const;
  void human_hand(const HandLayout& layout) const;
  void play_actions() const;
  void banners() const;
  void jump_clock() const;  // the jump-in window's time bar, drawn over the still layer
  void movement() const;
  void drag_overlay() const;
  // The whole table in its fixed order, with the hand as laid out for this pass (the shell
  // lays it out first, which keeps the page in range: drawing changes nothing).
  void board(const HandLayout& hand) const;

 private:
  BoardState state_;
  void flight(const game_core::Event& e, double elapsed, double impact, double k) const;
  void sparks(double f, bool burn) const;
  void outline(double x, double y, double b, double h, Color edge, double r = 14,
               double thickness = 3) const;
};

}  // namespace presentation
