// Main: the program's one screen object, living for the whole run: the shell, holding the
// drawing kit, the table and the units it hands the kit to (menus, online panels). It owns
// and starts the program's long-lived objects (store, session, online client, sound), runs
// the per-frame step, decides what each redraw pass paints, reacts to focus, pause, back and
// close notifications, keeps the screen and the stack of panels, starts and leaves local
// matches, routes every action id, turns taps and drags into moves, and takes every new
// state of the match into the screen.
//
// Everything runs on the main thread. Pointer positions arrive in window pixels and are
// turned into logical board units through the current fit.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound.hpp"
#include "game_session/seed_source.hpp"
#include "persistence/files.hpp"
#include "presentation/board.hpp"
#include "presentation/kit/focus.hpp"
#include "presentation/menus.hpp"
#include "presentation/online_panels.hpp"

namespace presentation {

// One platform input event, already stripped of its platform type.
struct Input {
  enum class Type { motion, press, release, wheel, key };
  Type type = Type::motion;
  double x = 0, y = 0;  // pointer position in window pixels (pointer events)
  int button = 1;       // 1 = primary (press, release)
  int wheel = 0;        // +1 up, -1 down
  // Keys: "escape", "backspace", "enter", "space", "tab", "shift+tab", the arrows "left",
  // "right", "up", "down", a digit "0".."9" or a lower-case letter "a".."z".
  std::string key;
};

// The icons and the title picture made ready ahead of start-up (on worker threads while the
// window opened), so that start-up only uploads them.
struct StartupAssets {
  std::map<std::string, platform::MipImage, std::less<>> icons;  // Icons::prepare()
  std::optional<platform::MipImage> title;  // prepare_title(); nullopt: it cannot be loaded
};

// What start-up needs from outside. Tests supply fakes for everything; the program the real
// things. Null members fall back to the real implementation.
struct Services {
  std::string prefix;                               // per-user data directory, with separator
  std::shared_ptr<persistence::Files> files;        // file system for the store
  std::shared_ptr<game_session::SeedSource> seeds;  // seeds and ids of new matches
  std::function<std::unique_ptr<audio::Sound>()> make_sound;
  std::unique_ptr<online::Client> net;
  std::string locale;  // the system locale's language code, e.g. "he"
  std::function<WindowMetrics()> window;
  std::function<void()> request_redraw;
  std::function<void()> quit;           // ends the program
  std::optional<StartupAssets> assets;  // none: start-up makes the icons (and the home screen
                                        // loads the title picture) itself
};

class Main final {
 public:
  explicit Main(platform::Canvas* canvas = nullptr);
  ~Main();

  // --- Long-lived objects, set at start-up (the store outlives every session) -----------
  std::unique_ptr<online::Client> net;
  std::unique_ptr<persistence::Store> storage;
  std::unique_ptr<game_session::MatchSession> session;  // a local Session or an online Remote
  std::unique_ptr<audio::Sound> sound;
  // The local session of the match shown; nullptr online or before the first match.
  game_session::Session* local_session() const { return session ? session->local() : nullptr; }

  // --- Screen flow ----------------------------------------------------------------------
  std::string screen = "home";
  std::string modal;  // the open panel, "" when none
  int help_tab = 0;

  // --- State only the shell changes -----------------------------------------------------
  int lesson = 0;  // the tutorial's step
  std::string toast;
  double toast_time = 0;
  std::string join_code;  // the room code typed so far
  std::string room_rules = "israeli-v1";
  int page = 0;  // the leaderboard's page

  // The drawing kit every screen and panel draws through.
  Paint kit;
  // The table state and its drawing; it reads the objects above.
  Board table;

  // --- Fields of the shell ---------------------------------------------------------------
  Vec2 pointer, down_at;
  std::int64_t down_rev = -1;
  bool dragging = false;
  bool scrolling = false;
  std::vector<std::string> modal_stack;
  std::int64_t last_window = -1;
  bool turn_seen = false;  // is_turn() at the last frame: the page follows the turn's start
  std::string save_prefix;
  double idle_clock = 0;
  Focus key_focus;  // the keyboard's focus over the regions of the last pass
  // The home and tutorial screens and the panels of the menus (with the tutorial's progress
  // and the title picture), and the online panels and banners: units drawn through this
  // screen's kit from its state.
  Menus menus{kit,
              {.screen = screen,
               .lesson = lesson,
               .help_tab = help_tab,
               .toast = toast,
               .toast_time = toast_time,
               .modal = modal,
               .time = table.time,
               .inspect_seat = table.inspect_seat,
               .shown = table.shown,
               .has_view = table.has_view,
               .storage = storage,
               .net = net,
               .session = session}};
  OnlinePanels online_panels{kit,
                             {.net = net,
                              .session = session,
                              .modal = modal,
                              .join_code = join_code,
                              .room_rules = room_rules,
                              .page = page,
                              .shown = table.shown}};

  // --- Program lifecycle ----------------------------------------------------------------
  void start(Services services);
  bool started() const { return started_; }
  // The per-frame step; dt in seconds.
  void frame(double dt);
  // A redraw pass on a target of the given pixel size.
  void render(int pixel_width, int pixel_height);
  // The pass's content (between the canvas's begin and end of frame).
  void redraw();
  // True when a redraw was requested since the last pass.
  bool redraw_wanted() const { return dirty_; }
  // True while some clock runs, so the loop must keep stepping frames.
  bool live() const;
  // While not live: seconds until the next frame is needed anyway (an online table's timed
  // redraw, the online client's next due work); NOTHING_DUE when nothing waits.
  static constexpr double NOTHING_DUE = online::Client::NOTHING_DUE;
  double wake_in() const;

  // --- Notifications --------------------------------------------------------------------
  void focus(bool gained);
  void back_request() { go_back(); }
  void close_request();
  void input(const Input& e);

  // --- Screen flow ----------------------------------------------------------------------
  void go_back();
  void open(std::string_view id);
  void close_modal();
  void clear_ui();
  void to_home();
  void new_game(bool resume = false, bool again = false);
  // Routes a control's action; false when no route takes it.
  bool action(Action a);

  // --- Online play ----------------------------------------------------------------------
  // A payload the client announces: enters an online match from the open online panel, and
  // takes every newer view of the match shown.
  void online_update(const value::Value& data);
  // A browser sign-in has finished.
  void signed_in();

  // --- Choosing and committing moves ------------------------------------------------------
  void tap_card(int id);
  void tap_table(int i);
  // Fills the set-up slots with the Normal bot's choice; the player may still change them.
  void suggest_table();
  void commit();
  void update_game();
  void notify_hint(const std::string& text);
  // Why a card may not be played now, for a tap or a drag of it.
  std::string locked_text() const;
  bool pressure() const;
  void reveal_playable_cards();

  // --- Pointer input ----------------------------------------------------------------------
  Action locate(Vec2 pos) const;
  void move_pointer();
  void release_card();
  Vec2 to_board(double px, double py) const;

  // --- Keyboard ---------------------------------------------------------------------------
  // The focused control among the regions of the last pass, while the ring shows.
  std::optional<HitRegion> focused() const;
  // The screen and the panel over it, which the focus remembers its place in.
  std::string focus_context() const;

 private:
  void request();
  bool route(Action a);
  void route_online(Act act, int index);
  void place_in_slot(int index);
  void toggle(int index);
  void play(std::string_view id, double gain = 0, double pitch = 1);
  bool submit_human(std::string_view kind, const std::vector<int>& cards = {},
                    const std::vector<int>& extra = {}, int slot = -1);
  void set_feedback();
  void record_release_positions(bool thrown);
  void modal_content();
  // The result screen (results.hpp) of the match shown.
  void result_screen();
  bool music_moving() const;
  void settle_setup_bots(game_session::Session& local);
  void key(const Input& e);
  bool show_focus();
  void navigate(Step step);
  bool scroll_focus(Step step);
  void activate(bool and_play);
  bool press_region(Act act);
  Action focus_preference();
  void draw_focus();

  bool started_ = false;
  bool dirty_ = true;
  std::shared_ptr<persistence::Files> files_;
  std::shared_ptr<game_session::SeedSource> seeds_;
  std::function<void()> quit_;
  std::function<void()> platform_redraw_;
};

}  // namespace presentation
