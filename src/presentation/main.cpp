#include "presentation/main.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game_session/coordinator.hpp"
#include "online/remote.hpp"
#include "rules/v1.hpp"

namespace presentation {

using game_core::EventType;
using game_core::Phase;
using game_core::SeatView;
using game_core::WindowType;

namespace {

// The card id in "card/<id>", or -1.
int card_of(std::string_view id) {
  if (id.substr(0, 5) != "card/") return -1;
  return action_index(id);
}

std::vector<int> sorted_hand(const SeatView& v) {
  std::vector<int> hand;
  if (!v.players.empty())
    for (int c : v.players[0].hand) hand.push_back(c);
  std::sort(hand.begin(), hand.end());
  return hand;
}

}  // namespace

int action_index(std::string_view id) {
  auto slash = id.find('/');
  if (slash == std::string_view::npos) return 0;
  std::string_view arg = id.substr(slash + 1);
  std::size_t i = 0;
  bool negative = false;
  if (i < arg.size() && (arg[i] == '-' || arg[i] == '+')) negative = arg[i++] == '-';
  long long n = 0;
  bool any = false;
  for (; i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i])); ++i) {
    any = true;
    if (n < 1'000'000'000) n = n * 10 + (arg[i] - '0');
  }
  if (!any) return 0;
  return static_cast<int>(negative ? -n : n);
}

Main::Main(platform::Canvas* c) : OnlinePanels(c) {}

Main::~Main() {
  // The session refers to the store: drop it first.
  session.reset();
}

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
  seeds_ = s.seeds;
  quit_ = std::move(s.quit);
  platform_redraw_ = s.request_redraw;
  request_redraw = [this] { request(); };
  window = std::move(s.window);

  if (!files_) files_ = std::make_shared<persistence::PosixFiles>();
  // 1. The store: settings, history and the saved match.
  storage = std::make_unique<persistence::Store>(save_prefix, files_);
  // 2. Hebrew from the system locale on the very first run (written only once changed).
  const bool first_run = !files_->exists(save_prefix + "options.dat");
  if (first_run && s.locale == "he") storage->settings.set("language", "he");
  // 3.
  const std::string* language = storage->settings.get_string("language");
  lang.hebrew = language && *language == "he";
  // 4. An empty local session.
  session = std::make_unique<game_session::Session>(*storage, seeds_);
  // 5. The online client.
  net = s.net ? std::move(s.net) : std::make_unique<online::OfflineClient>();
  net->configure(save_prefix);
  net->on_changed = [this] { request(); };
  // 6. Sound, with the music switched by its setting.
  if (s.make_sound) sound = s.make_sound();
  if (sound) sound->music(setting("music"));
  // 7. The drawing kit and the first fit; what was made ahead is only uploaded.
  if (s.assets) {
    init_paint(s.assets->icons);
    use_title(s.assets->title ? &*s.assets->title : nullptr);
  } else {
    init_paint();
  }
  started_ = true;
  request();
}

// ---- Per-frame step ----------------------------------------------------------------------

void Main::frame(double dt) {
  if (!started_) return;
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  time += dt;
  idle_clock += dt;
  if (sound) sound->advance(dt, storage->settings, screen, screen == "game" && !modal.empty());
  if ((screen == "home" || screen == "result") && modal.empty() && !setting("reduced") &&
      idle_clock >= 1.0 / 30) {
    idle_clock = 0;
    request();
  }
  if (toast_time > 0) {
    toast_time -= dt;
    if (toast_time <= 0) request();
  }
  if (feedback_time > 0) {
    feedback_time -= dt;
    if (feedback_time <= 0) request();
  }
  if (screen != "game" || !modal.empty()) return;
  if (swipe.settling > 0) {
    swipe.advance(dt);
    request();
  }
  if (lift_time > 0) {
    lift_time -= dt;
    request();
  }
  const bool animating = motion() > 0;
  if (session && session->tick(dt)) update_game();
  if (sound && has_view)
    sound->jump_clock(shown, static_cast<std::int64_t>(std::ceil(remaining())), can_jump(),
                      storage->settings);
  if (animating || (has_view && shown.phase == Phase::interrupt) ||
      (remote() && idle_clock >= 0.2)) {
    idle_clock = 0;
    request();
  }
  if (has_view && shown.phase == Phase::finished && motion() <= 0) {
    screen = "result";
    if (remote()) {
      storage->write(persistence::LAST_ONLINE, value::Value(shown.id.str()));
      net->stop();
    }
    if (sound) sound->result(shown.loser == 0, storage->settings);
    request();
  }
}

bool Main::music_moving() const {
  if (!sound || !setting("music")) return false;
  const bool paused = screen == "game" && !modal.empty();
  double target = screen == "game" ? -22 : -26;
  if (paused || sound->duck > 0) target -= 10;
  const double rush = sound->urgent && screen == "game" ? target - 3 : audio::MUSIC_FLOOR_DB;
  return std::abs(sound->music_level - target) > 0.05 || std::abs(sound->rush_level - rush) > 0.05;
}

bool Main::live() const {
  if (!started_) return false;
  if (sound && (!sound->pending.empty() || sound->duck > 0 || music_moving())) return true;
  if (toast_time > 0 || feedback_time > 0) return true;
  if ((screen == "home" || screen == "result") && modal.empty() && !setting("reduced")) return true;
  if (screen != "game" || !modal.empty()) return false;
  if (swipe.settling > 0 || lift_time > 0) return true;
  if (!session || !has_view) return false;
  if (remote()) return true;
  if (session->motion > 0) return true;
  switch (shown.phase) {
    case Phase::interrupt:
      return true;
    case Phase::turn:
      return shown.actor != 0;  // a bot's delay is running
    case Phase::finished:
      return true;  // one more step shows the result
    default:
      return false;
  }
}

// ---- Redraw pass ---------------------------------------------------------------------------

void Main::render(int pixel_width, int pixel_height) {
  if (!canvas) return;
  canvas->begin_frame(pixel_width, pixel_height);
  redraw();
  canvas->end_frame();
}

void Main::redraw() {
  dirty_ = false;
  hits.clear();
  const Color mood = screen == "home"     ? Color{1, 0, 0, 1}
                     : screen == "result" ? Color{1, 1, 0, 1}
                                          : platform::BLACK;
  background.mood = mood;
  // The background and what does not move form the frame's still layer; the screens end it
  // where their moving part begins.
  canvas->begin_layer();
  canvas->background(mood);
  if (screen != "home") release_title();  // a big texture that no other screen shows
  if (screen == "home") {
    home();
  } else if (screen == "game" && has_view && !shown.players.empty()) {
    if (shown.phase == Phase::setup)
      setup_screen();
    else
      board();
    drag_overlay();
    if (remote()) online_status();
  } else if (screen == "result") {
    result_screen();
  } else if (screen == "tutorial") {
    tutorial_screen();
  }
  canvas->end_layer();
  if (!modal.empty()) modal_content();
  if (storage && storage->write_error)
    banner(t("Save failed • Check device storage", "השמירה נכשלה • בדקו מקום פנוי"), mid, 37, 575,
           CORAL, 22);
}

void Main::modal_content() {
  // The online panels' layer draws its own; the rest belong to the menus layer.
  if (!menu_panel()) modal_panel();
}

void Main::result_screen() { results(); }

// ---- Notifications -----------------------------------------------------------------------

void Main::focus(bool gained) {
  if (!started_) return;
  if (!gained) {
    if (screen == "game" && modal.empty() && !remote()) open("pause");
    if (sound) sound->focus(false);
  } else {
    if (sound) sound->focus(true);
    resize_board();
  }
}

void Main::close_request() {
  if (!started_) return;
  if (screen == "game" && session) session->persist();
}

// ---- Screen flow -------------------------------------------------------------------------

void Main::go_back() {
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
  swipe.clear();
  pressed.clear();
  if (!modal.empty()) modal_stack.push_back(modal);
  modal = std::string(id);
  if (modal == "help") help_tab = 0;
  if (screen == "game" && session) session->freeze(true);
  request();
}

void Main::close_modal() {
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

void Main::clear_ui() {
  if (sound) sound->reset();
  swipe.clear();
  release_positions.clear();
  prior_view.reset();
  modal_stack.clear();
  modal.clear();
  placed = {-1, -1, -1};
  chosen.clear();
  slot = -1;
  scroll = 0;
  bridge.clear();
  feedback_time = 0;
  toast_time = 0;
  last_window = -1;
  pressed.clear();
  request();
}

void Main::to_home() {
  if (remote()) {
    net->stop();
    lang.names.clear();
    session = std::make_unique<game_session::Session>(*storage, seeds_);
  } else if (screen == "game") {
    if (session) session->persist();
  } else if (screen == "result") {
    storage->clear_game();
  }
  clear_ui();
  screen = "home";
  forget_view();
}

void Main::settle_setup_bots() {
  // Locks any bot table still open (a restored match saved mid set-up).
  for (int guard = 0; guard < 8 && session->has_match() && session->view.phase == Phase::setup;
       ++guard) {
    auto cmd = game_session::next_command(session->state);
    if (!cmd) break;
    if (!session->submit(*cmd, true)) break;
    session->refresh();
  }
}

void Main::new_game(bool resume, bool again) {
  persistence::Settings cfg = storage->settings;
  if (again && has_view) {
    cfg.set("players", static_cast<std::int64_t>(shown.players.size()));
    cfg.set("skill", static_cast<std::int64_t>(shown.skill));
    cfg.set("jumps", shown.rules == game_core::Rules::israeli);
  }
  clear_ui();
  screen = "game";
  session = std::make_unique<game_session::Session>(*storage, seeds_);
  bool restored = false;
  if (resume) {
    restored = session->restore();
    if (restored) {
      const int want =
          setting("extended") ? game_session::EXTENDED_WINDOW_MS : game_session::WINDOW_MS;
      if (session->view.ms != want) session->set_extended(setting("extended"));
    }
  }
  if (!restored) session->start(cfg);
  show_view(session->view);
  settle_setup_bots();
  show_view(session->view);
  if (!restored) {
    if (sound) sound->deal(storage->settings);
  }
  if (sound) sound->urgent = pressure();
  reveal_playable_cards();
  request();
}

void Main::action(std::string_view id) {
  const std::string_view name = id.substr(0, id.find('/'));
  const int index = action_index(id);
  toast_time = 0;
  if (name == "home") {
    to_home();
  } else if (name == "quick" || name == "start") {
    if (has_saved_match())
      open("replace");
    else
      new_game();
  } else if (name == "resume") {
    new_game(true);
  } else if (name == "rematch") {
    new_game(false, true);
  } else if (name == "settings" || name == "help" || name == "options" || name == "stats" ||
             name == "pause" || name == "restart" || name == "leave") {
    open(name);
  } else if (name == "cancel" || name == "close") {
    close_modal();
  } else if (name == "accept") {
    if (modal == "leave")
      to_home();
    else
      new_game(false, modal == "restart");
  } else if (name == "card") {
    tap_card(index);
  } else if (name == "slot") {
    if (index >= 0 && index < 3) {
      int& cell = placed[static_cast<std::size_t>(index)];
      if (!chosen.empty()) {
        const int card = chosen.front();
        for (int& other : placed)
          if (other == card) other = -1;
        cell = card;
        chosen.clear();
        play("land");
      } else if (cell >= 0) {
        cell = -1;
      }
    }
  } else if (name == "confirm") {
    if (std::all_of(placed.begin(), placed.end(), [](int c) { return c >= 0; }) &&
        submit_human("setup", {placed.begin(), placed.end()}))
      update_game();
  } else if (name == "table") {
    tap_table(index);
  } else if (name == "scroll") {
    scroll += 3 * index;
  } else if (name == "inspect") {
    inspect_seat = index;
    open("inspect");
  } else if (name == "pile") {
    inspect_seat = -1;
    open("inspect");
  } else if (name == "play") {
    commit();
  } else if (name == "take") {
    if (submit_human("take")) update_game();
  } else if (name == "language") {
    lang.hebrew = !lang.hebrew;
    storage->settings.set("language", lang.hebrew ? "he" : "en");
    storage->write(persistence::OPTIONS, storage->settings);
  } else if (name == "tutorial") {
    clear_ui();
    begin_tutorial();
  } else if (name == "lesson") {
    pick_lesson(index);
  } else if (name == "attempt") {
    attempt_lesson(sound.get());
  } else if (name == "continue") {
    if (!next_lesson()) to_home();
  } else if (menu_action(name, index)) {
    // settings choices and the help tab
  } else if (name == "toggle") {
    const std::string key(id.substr(id.find('/') + 1));
    auto current = storage->settings.get_bool(key);
    if (current) {
      storage->settings.set(key, !*current);
      if (sound) sound->music(setting("music"));
      if (key == "extended" && screen == "game" && session && session->has_match()) {
        session->set_extended(!*current);
        show_view(session->view);
      }
      storage->write(persistence::OPTIONS, storage->settings);
    }
  }
  request();
}

// ---- Choosing and committing moves -----------------------------------------------------------

bool Main::submit_human(std::string_view kind, const std::vector<int>& cards,
                        const std::vector<int>& extra, int slot_) {
  if (!session) return false;
  return session->human(kind, cards, extra, slot_);
}

void Main::notify_hint(const std::string& text) {
  toast = text;
  toast_time = 1.7;
}

void Main::tap_card(int id) {
  if (motion() > 0 || !has_view) return;
  if (shown.phase == Phase::setup) {
    if (list_has(chosen, id))
      chosen.clear();
    else
      chosen = {id};
  } else if (can_jump()) {
    if (!list_has(shown.window->cards, id)) return;
    auto it = std::find(chosen.begin(), chosen.end(), id);
    if (it != chosen.end())
      chosen.erase(it);
    else
      chosen.push_back(id);
  } else if (is_turn()) {
    if (!playable(shown, id)) {
      play("deny");
      std::string text = target_text();
      if (shown.opening == 0) text += t(" • 2, 3 and 10 always work", " • 2, 3 ו־10 תמיד מותרים");
      notify_hint(text);
      return;
    }
    auto it = std::find(chosen.begin(), chosen.end(), id);
    if (it != chosen.end()) {
      chosen.erase(it);
      bridge.clear();
    } else if (!chosen.empty() && rules::rank(chosen.front()) == rules::rank(id)) {
      chosen.push_back(id);
    } else {
      chosen = {id};
      bridge.clear();
    }
  } else {
    return;
  }
  if (list_has(chosen, id)) {
    last_lift = id;
    lift_time = 0.11;
    play("flick", -3, 1.17);
  }
}

void Main::tap_table(int i) {
  if (!has_view || i < 0 || i > 2) return;
  const auto& me = shown.players[0];
  const int u = me.up[static_cast<std::size_t>(i)];
  if (can_bridge() && u >= 0 && rules::rank(u) == rules::rank(chosen.front())) {
    auto it = std::find(bridge.begin(), bridge.end(), u);
    if (it != bridge.end())
      bridge.erase(it);
    else
      bridge.push_back(u);
  } else if (is_turn() && me.hand.empty()) {
    const std::string_view src = source();
    const int card = src == "up" ? u : src == "down" ? me.down[static_cast<std::size_t>(i)] : -1;
    if (card != -1) slot = slot == i ? -1 : i;
  } else {
    inspect_seat = 0;
    open("inspect");
  }
}

void Main::commit() {
  if (!has_view) return;
  bool ok = false;
  if (can_jump()) {
    const auto& win = *shown.window;
    std::vector<int> cards;
    if (chosen.empty() || win.type == WindowType::complete)
      cards.assign(win.cards.begin(), win.cards.end());
    else
      cards = chosen;
    ok = submit_human("jump", cards);
  } else if (is_turn()) {
    if (slot >= 0)
      ok = submit_human(source(), {}, {}, slot);
    else if (!chosen.empty())
      ok = submit_human("play", chosen, bridge);
  }
  if (ok) update_game();
}

void Main::record_release_positions(bool thrown) {
  release_positions.clear();
  const game_core::Events* ev = events();
  if (!ev || ev->empty()) return;
  const auto& first = (*ev)[0];
  if (first.type != EventType::play || first.seat != 0 || !has_view) return;
  const HandLayout layout = hand_layout();
  const int dragged = static_cast<int>(swipe.ids.size());
  const Vec2 centre = swipe.center();
  for (int c : first.cards) {
    auto d = std::find(swipe.ids.begin(), swipe.ids.end(), c);
    if (thrown && d != swipe.ids.end()) {
      const double idx = static_cast<double>(d - swipe.ids.begin());
      release_positions[c] = {centre.x + 36 * (idx - (dragged - 1) / 2.0), centre.y};
      continue;
    }
    auto place = std::find_if(layout.cards.begin(), layout.cards.end(),
                              [c](const CardPlace& p) { return p.id == c; });
    if (place != layout.cards.end()) {
      release_positions[c] = {place->x, place->y};
      continue;
    }
    const auto& up = shown.players[0].up;
    for (int i = 0; i < 3; ++i)
      if (up[static_cast<std::size_t>(i)] == c) release_positions[c] = {own_place_x(i), 637};
  }
}

void Main::update_game() {
  if (!session) return;
  // 1. Online: a sent move not answered yet leaves the table as it is.
  if (remote() && net->pending() && session->view.rev == shown.rev) {
    swipe.clear();
    pressed.clear();
    request();
    return;
  }
  // 2-3. Where the player's played cards start their flight.
  const bool thrown = swipe.active() && swipe.settling <= 0;
  record_release_positions(thrown);
  // 4.
  swipe.clear();
  pressed.clear();
  if (has_view)
    prior_view = shown;
  else
    prior_view.reset();
  show_view(session->view);
  // 5. Sounds.
  if (sound) {
    if (thrown) play("swish");
    std::span<const game_core::Event> list(session->events.begin(), session->events.end());
    sound->move(list, storage->settings, thrown);
    const bool danger = pressure();
    if (danger && !sound->urgent && shown.phase != Phase::finished)
      sound->cue(session->duration, "heart", -2);
    sound->urgent = danger;
  }
  // 6.
  chosen.clear();
  bridge.clear();
  slot = -1;
  scroll = 0;
  toast_time = 0;
  reveal_playable_cards();
  // 7.
  set_feedback();
  request();
}

void Main::set_feedback() {
  for (const auto& e : session->events) {
    const std::string name = lang.player(std::max(0, e.seat));
    std::string text;
    switch (e.type) {
      case EventType::play: {
        feedback_time = 0;
        if (e.cards.empty()) break;
        const int r = rules::rank(e.cards[0]);
        if (r == 2) text = t("Reset", "איפוס");
        if (r == 3) text = t("Transparent", "שקוף");
        if (r == 7) text = t("Low", "נמוך");
        if (r == 8) text = t("Skip", "דילוג") + " ×" + std::to_string(e.cards.size());
        break;
      }
      case EventType::skip:
        text = t("Skipped • ", "דילוג • ") + name;
        break;
      case EventType::burn:
        text = t("Pile burned!", "הערימה נשרפה!");
        break;
      case EventType::safe:
        text = name + t(" • Safe!", " • בחוץ!");
        break;
      case EventType::take:
        text = name + t(" took ", " • איסוף ") + std::to_string(e.count);
        break;
      default:
        break;
    }
    if (!text.empty()) {
      feedback = text;
      feedback_time = 1.55;
    }
  }
}

bool Main::pressure() const {
  if (!has_view || shown.stock > 0 || list_has(shown.safe, 0)) return false;
  for (const auto& p : shown.players) {
    const std::string_view s = rules::source(p);
    if (s == "up" || s == "down") return true;
  }
  return false;
}

void Main::reveal_playable_cards() {
  if (!has_view || shown.players.empty()) return;
  const std::vector<int> hand = sorted_hand(shown);
  if (setting("hints") && is_turn() && hand.size() > 3) {
    const HandLayout layout = hand_layout();
    const bool any_shown =
        std::any_of(layout.cards.begin(), layout.cards.end(),
                    [this](const CardPlace& c) { return playable(shown, c.id); });
    if (layout.paged && !any_shown) {
      for (std::size_t i = 0; i < hand.size(); ++i) {
        if (playable(shown, hand[i])) {
          scroll = std::max(0, static_cast<int>(i) - 2);
          break;
        }
      }
    }
  }
  if (shown.phase == Phase::interrupt && shown.window && shown.window->id != last_window) {
    last_window = shown.window->id;
    if (!shown.window->cards.empty()) {
      auto it = std::find(hand.begin(), hand.end(), shown.window->cards[0]);
      if (it != hand.end()) scroll = std::max(0, static_cast<int>(it - hand.begin()) - 2);
    }
  }
}

// ---- Pointer input -----------------------------------------------------------------------------

Vec2 Main::to_board(double px, double py) const {
  const BoardFit fit = window ? fit_board(window()) : BoardFit{};
  const double z = fit.scale > 0 ? fit.scale : 1;
  return {(px - fit.offset_x) / z, (py - fit.offset_y) / z};
}

std::string Main::locate(Vec2 pos) const {
  return std::string(region_at(hits, {static_cast<float>(pos.x), static_cast<float>(pos.y)}));
}

void Main::input(const Input& e) {
  if (!started_) return;
  if (e.type == Input::Type::key) {
    if (e.key == "escape") {
      go_back();
      return;
    }
    if (modal == "online" && net->current().size() == 0) {
      if (e.key.size() == 1 && std::isdigit(static_cast<unsigned char>(e.key[0])))
        action("digit/" + e.key);
      else if (e.key == "backspace")
        action("digit/erase");
    }
    return;
  }
  pointer = to_board(e.x, e.y);
  const std::string id = locate(pointer);
  if (id != hover) {
    hover = id;
    request();
  }
  switch (e.type) {
    case Input::Type::motion:
      move_pointer();
      return;
    case Input::Type::wheel:
      if (modal.empty() && pressed.empty() && e.wheel != 0) {
        scroll += e.wheel > 0 ? -1 : 1;
        request();
      }
      return;
    case Input::Type::press:
      if (e.button != 1) return;
      swipe.clear();
      down_at = pointer;
      dragging = false;
      scrolling = false;
      pressed = id;
      down_rev = has_view ? shown.rev : -1;
      if (screen == "game" && motion() > 0 && card_of(id) >= 0) pressed.clear();
      if (!pressed.empty()) play("tap");
      break;
    case Input::Type::release:
      if (e.button != 1) return;
      if (!pressed.empty() && (has_view ? shown.rev : -1) == down_rev) {
        move_pointer();
        if (dragging)
          release_card();
        else if (id == pressed)
          action(id);
      }
      pressed.clear();
      break;
    default:
      break;
  }
  request();
}

void Main::move_pointer() {
  const int card = card_of(pressed);
  if (card < 0 || !modal.empty() || screen != "game" || !has_view || shown.rev != down_rev ||
      motion() > 0)
    return;
  const Vec2 d = pointer - down_at;
  const bool setup = shown.phase == Phase::setup;
  if (!dragging) {
    if (length(d) < Swipe::START) return;
    dragging = true;
    scrolling = !setup && std::abs(d.x) > std::abs(d.y) && hand_layout().paged;
    if (!scrolling && (setup || is_turn())) {
      Vec2 centre = down_at;
      const std::string key = "card/" + std::to_string(card);
      for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (it->id == key) {
          centre = {it->rect.cx(), it->rect.cy()};
          break;
        }
      }
      std::vector<int> cards = !setup && list_has(chosen, card) ? chosen : std::vector<int>{card};
      toast_time = 0;
      swipe.begin(cards, centre, setup, setup || playable(shown, card));
      play("flick", -4, 1.18);
    }
  }
  if (scrolling) {
    if (std::abs(d.x) > 51) {
      const int before = scroll;
      scroll -= static_cast<int>(d.x / 51);
      hand_layout();
      if (scroll != before) play("flick", -9, 1.2);
      down_at = pointer;
    }
  } else if (swipe.active()) {
    swipe.track(d, pointer, mid, setting("reduced"));
  }
  request();
}

void Main::release_card() {
  if (!swipe.active()) return;
  const bool reduced = setting("reduced");
  if (swipe.target >= 0 && swipe.setup) {
    const int target = swipe.target;
    chosen = swipe.ids;
    action("slot/" + std::to_string(target));
    swipe.settle({mid + 180 * (target - 1), 278}, reduced);
    return;
  }
  if (swipe.target >= 0) {
    std::vector<int> extras;
    if (list_has(chosen, swipe.ids.front())) extras = bridge;
    if (is_turn() && submit_human("play", swipe.ids, extras)) {
      update_game();
      return;
    }
  }
  if (!swipe.allowed) {
    notify_hint(target_text());
    play("deny");
  } else {
    play("flick", -5, 0.85);
  }
  swipe.settle(swipe.origin, reduced);
}

}  // namespace presentation
