/*
 * Runs the game shell from start-up to exit: steps time, paints each pass and turns actions into
 * screen changes and matches. start() must come first, since frame(), live() and wake_in() do
 * nothing useful before it. After that, frame() advances the clocks and the session, and request()
 * marks the picture stale until redraw() paints it. live() and wake_in() repeat the conditions of
 * frame() to tell a loop whether to keep stepping, so a new clock in frame() needs a matching test
 * there. Actions enter through action() and route(), and open(), close_modal() and clear_ui() keep
 * the panel stack that decides whether the match runs.
 */
#include "presentation/main.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game_session/coordinator.hpp"
#include "online/remote.hpp"
#include "presentation/results.hpp"
#include "rules/v1.hpp"

namespace presentation {

using game_core::EventType;
using game_core::Phase;
using game_core::SeatView;
using game_core::WindowType;

// The table is bound to the owning pointers themselves, which are still null here; start() fills
// them and new_game() and to_home() later swap the session, so nothing may use them during
// construction.
Main::Main(platform::Canvas* c)
    : kit(c),
      table(kit, {.net = net,
                  .storage = storage,
                  .session = session,
                  .toast = toast,
                  .toast_time = toast_time}) {}

Main::~Main() {
  // The session refers to the store: drop it first.
  session.reset();
}

// The flag stays set until the next redraw(), so several requests between two passes cost one
// pass.
void Main::request() {
  dirty_ = true;
  if (platform_redraw_) platform_redraw_();
}

void Main::play(std::string_view id, double gain, double pitch) {
  if (sound && storage) sound->play(id, storage->settings, gain, pitch);
}

// ---- Start-up --------------------------------------------------------------------------

void Main::start(Services s) {
  save_prefix = s.prefix;
  files_ = s.files;
  // Kept because new_game() and to_home() build further sessions from the same source.
  seeds_ = s.seeds;
  quit_ = std::move(s.quit);
  platform_redraw_ = s.request_redraw;
  kit.request_redraw = [this] { request(); };
  kit.window = std::move(s.window);

  if (!files_) files_ = std::make_shared<persistence::PosixFiles>();
  // The store: settings, history and the saved match.
  storage = std::make_unique<persistence::Store>(save_prefix, files_);
  // Hebrew from the system locale on the very first run (written only once changed).
  // Without a data folder every start is a first one (and nothing is looked up elsewhere).
  const bool first_run = save_prefix.empty() || !files_->exists(save_prefix + "options.dat");
  if (first_run && s.locale == "he") storage->settings.language = "he";
  // The language of every text drawn from now on.
  kit.lang.hebrew = storage->settings.hebrew();
  // An empty local session.
  session = std::make_unique<game_session::Session>(*storage, seeds_);
  // The online client.
  net = s.net ? std::move(s.net) : std::make_unique<online::OfflineClient>();
  net->configure(save_prefix);
  // These handlers capture this, so the object must stay at its address for as long as the client
  // can call them.
  net->on_changed = [this] { request(); };
  net->on_received = [this](const value::Value& data) { online_update(data); };
  net->on_signed_in = [this] { signed_in(); };
  // Sound, with the music switched by its setting.
  if (s.make_sound) sound = s.make_sound();
  if (sound) sound->music(table.prefs().music);
  // The drawing kit and the first fit; what was made ahead is only uploaded.
  if (s.assets) {
    kit.init_paint(s.assets->icons);
    // The pointer leads into s, a parameter that ends with start(); null stands for a title that
    // could not be loaded.
    menus.use_title(s.assets->title ? &*s.assets->title : nullptr);
  } else {
    kit.init_paint();
  }
  started_ = true;
  request();
}

// ---- Per-frame step ----------------------------------------------------------------------

void Main::frame(double dt) {
  if (!started_) return;
  // The negated test also catches NaN, for which every comparison is false; infinity passes it and
  // is caught by isfinite. Either would otherwise stay in the clocks for good.
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  table.time += dt;
  idle_clock += dt;
  if (sound) sound->advance(dt, storage->settings, screen, screen == "game" && !modal.empty());
  // The client's own work: replies, due seat reads, a finished browser sign-in.
  if (net) net->step(dt);
  // Paces the moving home and result screens to at most 30 redraws a second. The clock restarts at
  // zero and drops the remainder: with steps of 0.02 s it fires at 0.04 s, so every second step.
  // Reduced motion turns this off.
  if ((screen == "home" || screen == "result") && modal.empty() && !table.prefs().reduced &&
      idle_clock >= 1.0 / 30) {
    idle_clock = 0;
    request();
  }
  // Only the expiry asks for a redraw, to take the message off the screen; while it stands the
  // picture need not change for it.
  if (toast_time > 0) {
    toast_time -= dt;
    if (toast_time <= 0) request();
  }
  if (table.feedback_time > 0) {
    table.feedback_time -= dt;
    if (table.feedback_time <= 0) request();
  }
  // Everything below belongs to an uncovered table: an open panel holds back the glide, the
  // session's tick and the change to the result screen.
  if (screen != "game" || !modal.empty()) return;
  if (table.swipe.settling > 0) {
    table.swipe.advance(dt);
    request();
  }
  if (table.lift_time > 0) {
    table.lift_time -= dt;
    request();
  }
  // Read before the tick, which may end the motion: that last frame then still gets its redraw and
  // shows the cards at rest.
  const bool animating = table.motion() > 0;
  if (session && session->tick(dt)) update_game();
  // A move arrives while its animation still runs, before the turn is the player's: the hand
  // turns to a playable page only once the turn has really begun.
  const bool turn = table.is_turn();
  // Acts only on the change from not-my-turn to my-turn, so the hand is paged once and the player
  // can scroll freely afterwards.
  if (turn && !turn_seen) {
    reveal_playable_cards();
    request();
  }
  turn_seen = turn;
  if (sound && table.has_view)
    sound->jump_clock(table.shown, static_cast<std::int64_t>(std::ceil(table.remaining())),
                      table.can_jump(), storage->settings);
  // Animations and the interrupt window redraw on every step; an otherwise quiet online table only
  // every 0.2 s, the interval wake_in() counts down to.
  if (animating || (table.has_view && table.shown.phase == Phase::interrupt) ||
      (table.remote() && idle_clock >= 0.2)) {
    idle_clock = 0;
    request();
  }
  // Waits for the motion to end so that the last move is seen. Changing the screen makes the next
  // frame() return earlier, so the result sound and the online record happen once per match. Seat
  // 0 is the player's own.
  if (table.has_view && table.shown.phase == Phase::finished && table.motion() <= 0) {
    screen = "result";
    if (table.remote()) {
      storage->write(persistence::LAST_ONLINE, value::Value(table.shown.id.str()));
      net->stop();
    }
    if (sound) sound->result(table.shown.loser == 0, storage->settings);
    request();
  }
}

// Tells whether the music is still fading towards its level. A paused game aims at -22 - 10 = -32
// dB, and its urgent layer at -35 dB. If these figures differed from the levels the sound settles
// at, the result would stay true and live() would never let the loop rest.
bool Main::music_moving() const {
  if (!sound || !table.prefs().music) return false;
  const bool paused = screen == "game" && !modal.empty();
  double target = screen == "game" ? -22 : -26;
  if (paused || sound->duck > 0) target -= 10;
  const double rush = sound->urgent && screen == "game" ? target - 3 : audio::MUSIC_FLOOR_DB;
  return std::abs(sound->music_level - target) > 0.05 || std::abs(sound->rush_level - rush) > 0.05;
}

// The tests follow the order of frame(): sound and messages run on any screen, table clocks only
// without a panel. Phases that wait for the player, such as set-up, fall to the default and let
// the loop sleep.
bool Main::live() const {
  if (!started_) return false;
  if (sound && (!sound->pending.empty() || sound->duck > 0 || music_moving())) return true;
  if (toast_time > 0 || table.feedback_time > 0) return true;
  if ((screen == "home" || screen == "result") && modal.empty() && !table.prefs().reduced)
    return true;
  if (screen != "game" || !modal.empty()) return false;
  if (table.swipe.settling > 0 || table.lift_time > 0) return true;
  if (!session || !table.has_view) return false;
  if (session->motion > 0) return true;
  switch (table.shown.phase) {
    case Phase::interrupt:
      return true;
    case Phase::turn:
      // A bot's delay is running; online the server decides, and wake_in paces the table.
      return !table.remote() && table.shown.actor != 0;
    case Phase::finished:
      return true;  // one more step shows the result
    default:
      return false;
  }
}

double Main::wake_in() const {
  if (!started_) return NOTHING_DUE;
  double due = net ? net->due_in() : NOTHING_DUE;
  // An online table redraws at least every 0.2 s for its countdown.
  if (screen == "game" && modal.empty() && table.remote()) due = std::min(due, 0.2 - idle_clock);
  // An overdue redraw gives a negative wait, clamped to zero: with idle_clock at 0.15 the table is
  // due in 0.05 s, with 0.5 at once.
  return std::max(0.0, due);
}

// ---- Redraw pass ---------------------------------------------------------------------------

void Main::render(int pixel_width, int pixel_height) {
  if (!kit.canvas) return;
  kit.canvas->begin_frame(pixel_width, pixel_height);
  redraw();
  kit.canvas->end_frame();
}

void Main::redraw() {
  // Cleared before painting, so a request made while drawing survives and leads to another pass.
  dirty_ = false;
  // The regions are collected anew by each pass; the keyboard focus works on this list, so it must
  // match what is on the screen.
  kit.hits.clear();
  const Color mood = screen == "home"     ? Color{1, 0, 0, 1}
                     : screen == "result" ? Color{1, 1, 0, 1}
                                          : platform::BLACK;
  kit.background.mood = mood;
  // The background and what does not move form the frame's still layer; the screens end it
  // where their moving part begins.
  kit.canvas->begin_layer();
  kit.canvas->background(mood);
  if (screen != "home") menus.release_title();  // a big texture that no other screen shows
  if (screen == "home") {
    menus.home();
  } else if (screen == "game" && table.has_view && !table.shown.players.empty()) {
    if (table.shown.phase == Phase::setup) {
      table.setup_screen();
    } else {
      table.board(table.hand_layout());
    }
    table.drag_overlay();
    if (table.remote()) {
      // The countdown changes every second: over the still layer, not inside it.
      kit.canvas->end_layer();
      online_panels.status();
    }
  } else if (screen == "result") {
    result_screen();
  } else if (screen == "tutorial") {
    menus.tutorial_screen();
  }
  // Ends the layer for screens that did not do so themselves. After an online table this is a
  // repeated call, which the canvas has to accept. Panel, focus ring and banner follow, in that
  // order, so each lies over the one before.
  kit.canvas->end_layer();
  if (!modal.empty()) modal_content();
  draw_focus();
  if (storage && storage->write_error) {
    // On the table the top row holds the seat labels: the banner goes above the own table.
    const bool on_table = screen == "game" && table.has_view && table.shown.phase != Phase::setup;
    kit.banner(kit.t("Save failed • Check device storage", "השמירה נכשלה • בדקו מקום פנוי"),
               on_table ? 198 : kit.mid, on_table ? 455 : 37, on_table ? 340 : 575, CORAL,
               on_table ? 19 : 22);
  }
}

void Main::modal_content() {
  // The online panels draw their own; the rest belong to the menus.
  if (!online_panels.panel() && !menus.menu_panel()) menus.modal_panel();
}

void Main::result_screen() {
  // The view points into the table's own state, so r must not outlive this pass. A local match
  // yields no Remote and leaves the online outcome unset.
  ResultView r;
  r.view = table.has_view ? &table.shown : nullptr;
  r.time = table.time;
  r.reduced = table.prefs().reduced;
  r.gentle = table.prefs().gentle;
  if (storage) r.stats = storage->stats();
  if (const online::Remote* online = online::as_remote(session.get()))
    r.online = OnlineOutcome{online->ranked, online->reason};
  results_screen(kit, r);
}

// ---- Notifications -----------------------------------------------------------------------

void Main::focus(bool gained) {
  if (!started_) return;
  if (!gained) {
    // Only a local match is paused, and only if no panel covers it already. Regaining focus does
    // not close the pause panel; the player does that.
    if (screen == "game" && modal.empty() && !table.remote()) open("pause");
    if (sound) sound->focus(false);
  } else {
    if (sound) sound->focus(true);
    kit.resize_board();
  }
}

void Main::close_request() {
  if (!started_) return;
  if (screen == "game" && session) session->persist();
}

// ---- Screen flow -------------------------------------------------------------------------

void Main::go_back() {
  // Peels off one layer at a time: the top panel first, then the game behind the pause panel, and
  // the program ends only from the bare home screen.
  if (!modal.empty())
    close_modal();
  else if (screen == "game")
    open("pause");
  else if (screen == "home") {
    if (quit_) quit_();
  } else
    to_home();
}

void Main::open(std::string_view id) {
  table.swipe.clear();
  kit.pressed = {};
  // The covered panel is remembered: opening settings over pause leaves pause on the stack. The
  // first close brings pause back with the match still frozen, and the second empties modal and
  // unfreezes it.
  if (!modal.empty()) modal_stack.push_back(modal);
  modal = std::string(id);
  if (modal == "help") help_tab = 0;
  if (screen == "game" && session) session->freeze(true);
  request();
}

void Main::close_modal() {
  // Tested before modal is replaced below, because the clean-up belongs to the panel being closed,
  // not to the one returning.
  if (modal == "account") net->cancel_sign_in();
  if (modal == "online") net->stop();
  if (modal_stack.empty()) {
    modal.clear();
  } else {
    modal = modal_stack.back();
    modal_stack.pop_back();
  }
  if (modal.empty() && screen == "game" && session) session->freeze(false);
  request();
}

// Drops all state tied to one match or panel, with -1 as the mark for no slot, card or window.
// Unlike close_modal() it does not unfreeze the session, and it leaves screen as it is.
void Main::clear_ui() {
  if (sound) sound->reset();
  table.swipe.clear();
  table.release_positions.clear();
  table.prior_view.reset();
  modal_stack.clear();
  modal.clear();
  table.placed = {-1, -1, -1};
  table.chosen.clear();
  table.slot = -1;
  table.scroll = 0;
  table.bridge.clear();
  table.feedback_time = 0;
  toast_time = 0;
  last_window = -1;
  turn_seen = false;
  table.forget_moves();
  kit.pressed = {};
  request();
}

void Main::to_home() {
  // Decided from the old session and screen, so it must come before clear_ui() and the new screen
  // value. An online match takes this branch even from the result screen, which leaves a saved
  // local match alone; a finished local match is erased.
  if (table.remote()) {
    net->stop();
    kit.lang.names.clear();
    session = std::make_unique<game_session::Session>(*storage, seeds_);
  } else if (screen == "game") {
    if (session) session->persist();
  } else if (screen == "result") {
    storage->clear_game();
  }
  clear_ui();
  screen = "home";
  table.forget_view();
}

// Submits one command per round and refreshes the view that the loop condition reads. It ends when
// no command is due or one is refused, and the limit of eight rounds keeps it from looping
// forever.
void Main::settle_setup_bots(game_session::Session& local) {
  // Locks any bot table still open (a restored match saved mid set-up).
  for (int guard = 0; guard < 8 && local.has_match() && local.view.phase == Phase::setup; ++guard) {
    auto cmd = game_session::next_command(local.state);
    if (!cmd) break;
    if (!local.submit(*cmd, true)) break;
    local.refresh();
  }
}

void Main::new_game(bool resume, bool again) {
  // A copy, so that a rematch can take players, skill and rules from the match shown without
  // altering the saved settings.
  persistence::Settings cfg = storage->settings;
  if (again && table.has_view) {
    cfg.players = static_cast<int>(table.shown.players.size());
    cfg.skill = table.shown.skill;
    cfg.jumps = table.shown.rules == game_core::Rules::israeli;
  }
  clear_ui();
  screen = "game";
  auto local = std::make_unique<game_session::Session>(*storage, seeds_);
  bool restored = false;
  if (resume) {
    restored = local->restore();
    if (!restored) {
      // A saved match that cannot be played on is reported as damaged; the player stays
      // home rather than finding a new match dealt in its place.
      storage->discard_snapshot();
      session = std::move(local);
      screen = "home";
      request();
      return;
    }
    if (restored) {
      // The setting may have changed since the match was saved, so the restored window length is
      // brought into line with it.
      const int want =
          table.prefs().extended ? game_session::EXTENDED_WINDOW_MS : game_session::WINDOW_MS;
      if (local->view.ms != want) local->set_extended(table.prefs().extended);
    }
  }
  if (!restored) local->start(cfg);
  table.show_view(local->view);
  settle_setup_bots(*local);
  table.show_view(local->view);
  // Until this move session still holds the previous match; the calls below need the new one in
  // place.
  session = std::move(local);
  if (!restored) {
    if (sound) sound->deal(storage->settings);
  }
  if (sound) sound->urgent = pressure();
  reveal_playable_cards();
  request();
}

bool Main::action(Action a) {
  // Cleared before routing, so a message set by the action itself stays.
  toast_time = 0;
  const bool routed = route(a);
  request();
  return routed;
}

// One case per action, so that a new action without a route fails to compile (-Wswitch).
bool Main::route(Action a) {
  const int index = a.arg;
  switch (a.act) {
    case Act::home:
      to_home();
      break;
    case Act::quick:
    case Act::start:
      // A saved match is not overwritten unasked: the replace panel leads to accept, which starts
      // a match with the current settings, while accepting restart keeps those of the match shown.
      if (menus.has_saved_match())
        open("replace");
      else
        new_game();
      break;
    case Act::resume:
      new_game(true);
      break;
    case Act::rematch:
      new_game(false, true);
      break;
    case Act::settings:
    case Act::help:
    case Act::options:
    case Act::stats:
    case Act::pause:
    case Act::restart:
    case Act::leave:
      // The action's name doubles as the panel's id, so it must stay equal to the strings modal is
      // compared with elsewhere.
      open(to_string(a));
      break;
    case Act::cancel:
    case Act::close:
      close_modal();
      break;
    case Act::accept:
      if (modal == "leave")
        to_home();
      else
        new_game(false, modal == "restart");
      break;
    case Act::card:
      tap_card(index);
      break;
    case Act::slot:
      place_in_slot(index);
      break;
    case Act::confirm:
      // An empty slot holds -1 and blocks the submission; a refused one leaves the screen
      // untouched.
      if (std::all_of(table.placed.begin(), table.placed.end(), [](int c) { return c >= 0; }) &&
          submit_human("setup", {table.placed.begin(), table.placed.end()}))
        update_game();
      break;
    case Act::suggest:
      suggest_table();
      break;
    case Act::table:
      tap_table(index);
      break;
    case Act::scroll:
      // One step moves the hand by three cards, where an arrow key at its edge moves it by one.
      table.scroll += 3 * index;
      break;
    case Act::inspect:
      table.inspect_seat = index;
      open("inspect");
      break;
    case Act::pile:
      table.inspect_seat = -1;
      open("inspect");
      break;
    case Act::play:
      commit();
      break;
    case Act::take:
      if (submit_human("take")) update_game();
      break;
    case Act::language:
      kit.lang.hebrew = !kit.lang.hebrew;
      storage->settings.language = kit.lang.hebrew ? "he" : "en";
      storage->save_settings();
      break;
    case Act::toggle:
      toggle(index);
      break;
    case Act::players:
    case Act::skill:
    case Act::jumps:
    case Act::hints:
    case Act::tab:
      menus.menu_action(a.act, index);
      break;
    case Act::tutorial:
      clear_ui();
      menus.begin_tutorial();
      break;
    case Act::lesson:
      menus.pick_lesson(index);
      break;
    case Act::attempt:
      menus.attempt_lesson(sound.get());
      break;
    case Act::next_lesson:
      if (!menus.next_lesson()) to_home();
      break;
    case Act::account:
    case Act::google:
    case Act::signout:
    case Act::online:
    case Act::rule:
    case Act::digit:
    case Act::create:
    case Act::deal:
    case Act::exitroom:
    case Act::forfeit:
    case Act::resign:
    case Act::leaders:
    case Act::reload:
    case Act::page:
      route_online(a.act, index);
      break;
    case Act::none:
      return false;
  }
  return true;
}

void Main::place_in_slot(int index) {
  if (index < 0 || index >= 3) return;
  int& cell = table.placed[static_cast<std::size_t>(index)];
  // The chosen card is first removed from any slot, so it never lies in two: with slots 7, -1, -1,
  // putting 7 into the last gives -1, -1, 7. A card already in the target slot is displaced. With
  // nothing chosen, a tap empties the slot.
  if (!table.chosen.empty()) {
    const int card = table.chosen.front();
    for (int& other : table.placed)
      if (other == card) other = -1;
    cell = card;
    table.chosen.clear();
    play("land");
  } else if (cell >= 0) {
    cell = -1;
  }
}

void Main::toggle(int index) {
  // A pointer to the settings field lets one flip serve every switch; an index without a switch
  // gives null and changes nothing.
  bool persistence::Settings::*member = switch_setting(index);
  if (member == nullptr) return;
  persistence::Settings& s = storage->settings;
  s.*member = !(s.*member);
  if (sound) sound->music(s.music);
  // This switch also changes the running match, whose view is then shown again; the others need
  // only the stored setting.
  if (member == &persistence::Settings::extended && screen == "game" && session &&
      session->has_match()) {
    session->set_extended(s.extended);
    table.show_view(session->view);
  }
  storage->save_settings();
}

}  // namespace presentation
