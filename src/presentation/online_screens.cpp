/*
 * Draws the account, lobby, room, leaderboard and forfeit panels and the banners over an online
 * match, each from a small view passed in by the caller. Nothing here talks to the client or
 * changes a view: a function paints with the kit and attaches an Act to each button, and the flags
 * in NetView decide which buttons are enabled. The panels that report the client's state take the
 * wording from network_message, and most of them its colour from message_color. Room and ranking
 * data arrive as loosely typed values, so they are read with fallbacks for a missing field or one
 * of another type.
 */
#include "presentation/online_screens.hpp"

#include <algorithm>
#include <cmath>

#include "presentation/kit/panel_frame.hpp"

namespace presentation {

namespace {

// The frame of the online and room panels.
constexpr double ONLINE_W = 1030, ONLINE_H = 724;

// A ranking cell's text: a whole number, a name, or "" for anything else.
std::string cell(const value::Value& row, std::string_view key) {
  // A missing key and an unsupported type both give "", so a malformed row leaves a blank cell
  // instead of failing the whole table. Floats lose their fraction, so 3.9 reads "3"; NaN and
  // infinity are kept away from the cast, where converting them to an integer would be undefined.
  const value::Value* v = row.find(key);
  if (!v) return "";
  if (v->is_int()) return std::to_string(v->as_int());
  if (v->is_float() && std::isfinite(v->as_float()))
    return std::to_string(static_cast<long long>(v->as_float()));
  if (v->is_string()) return v->as_string();
  return "";
}

// The numeric twin of cell, for the footer's sums: what cannot be read as a number counts as 0,
// including a number stored as text, so fill gets a value for each placeholder.
std::int64_t whole(const value::Value& row, std::string_view key) {
  const value::Value* v = row.find(key);
  if (!v) return 0;
  if (v->is_int()) return v->as_int();
  if (v->is_float() && std::isfinite(v->as_float()))
    return static_cast<std::int64_t>(v->as_float());
  return 0;
}

// "%d" filled with the numbers in turn.
std::string fill(std::string text, std::initializer_list<std::int64_t> numbers) {
  // Each number takes the first "%d" still left, so the placeholders of both translations must
  // stand in the same order as the arguments. "%d / 4" with 2 gives "2 / 4". Surplus numbers are
  // dropped and surplus placeholders stay visible.
  for (std::int64_t n : numbers) {
    const auto at = text.find("%d");
    if (at == std::string::npos) break;
    text.replace(at, 2, std::to_string(n));
  }
  return text;
}

}  // namespace

// The first match wins: a known error, then a pending request, then connecting. An error therefore
// hides progress until the client clears its code.
std::string network_message(const localization::Copy& lang, const NetView& net) {
  struct Row {
    std::string_view code, en, he;
  };
  // Several codes share one text on purpose, since the player's next step is the same. An empty
  // error matches no row because no code here is empty; keep it so, or the quiet state would show
  // a message.
  static constexpr Row ERRORS[] = {
      {"network", "Check your internet connection", "בדקו את החיבור לאינטרנט"},
      {"storage", "Session could not be saved", "לא ניתן לשמור את החיבור"},
      {"login", "Sign-in failed. Try again.", "הכניסה נכשלה. נסו שוב."},
      {"browser", "Sign-in failed. Try again.", "הכניסה נכשלה. נסו שוב."},
      {"missing", "Room not found. Check the code.", "החדר לא נמצא. בדקו את הקוד."},
      {"full", "This room is full or playing", "החדר מלא או שכבר התחיל משחק"},
      {"server", "Server unavailable. Try again.", "השרת לא זמין. נסו שוב."},
      {"move", "Move not accepted. Try again.", "הפעולה לא התקבלה. נסו שוב."},
      {"late", "Move not accepted. Try again.", "הפעולה לא התקבלה. נסו שוב."},
      {"retry", "Move not accepted. Try again.", "הפעולה לא התקבלה. נסו שוב."},
      {"safe", "Already safe", "כבר ניצלתם"},
      {"active", "You already have a room", "כבר יש לכם חדר"},
  };
  for (const Row& r : ERRORS)
    if (r.code == net.error) return lang.t(r.en, r.he);
  // A code without a text of its own falls through to the client's state.
  if (net.pending) return lang.t("Sending…", "שולח…");
  // Watching alone is not worth a message: once the first seat read has filled last_update, the
  // watch runs on silently.
  if (net.busy || (net.watching && net.last_update.empty())) return lang.t("Connecting…", "מתחבר…");
  // Callers rely on the empty string: the account, room and leaderboard panels put their own hint
  // in its place, and online_status leaves its banner out.
  return "";
}

// Looks at the error code and not at the text on show, so a code without a row in the table still
// colours the line CORAL, even over a progress text.
Color message_color(const NetView& net) { return net.error.empty() ? AQUA : CORAL; }

void account_panel(Paint& kit, const NetView& net) {
  panel(kit, kit.t("Player account", "חשבון שחקן"), 880, 570);
  kit.icon("crown", kit.mid, 290, 74, GOLD);
  kit.txt(net.google ? std::string(net.alias) : kit.t("Guest", "אורח"), kit.mid, 370, 42, PAPER,
          900, 760);
  // The order matters: a running sign-in also counts as busy, so asking network_message first
  // would show "Connecting…" in place of the instruction to finish in the browser.
  std::string body;
  if (net.signing_in)
    body = kit.t("Finish in your browser and return here.", "השלימו את הכניסה בדפדפן וחזרו למשחק.");
  else if (std::string m = network_message(kit.lang, net); !m.empty())
    body = m;
  else if (net.google)
    body =
        kit.t("Only your alias appears in public rankings.", "רק הכינוי שלך יופיע בטבלת המובילים.");
  else
    body = kit.t("Sign in to play ranked games with friends.", "היכנסו כדי לשחק עם חברים בדירוג.");
  para(kit, body, kit.mid, 436, 27, {.color = message_color(net), .limit = 780});
  // Exactly one of three sets of buttons is drawn. Cancel and Continue as guest both send
  // Act::close, so the handler of that action serves a running sign-in as well as a plain
  // dismissal. A single button sits at 580; the guest's pair sits at 530 and 630, 50 to either
  // side of it.
  if (net.signing_in) {
    kit.button({Act::close}, kit.t("Cancel", "ביטול"), kit.mid, 580, 460, 84, {});
  } else if (net.google) {
    kit.button({Act::signout}, kit.t("Sign out", "יציאה מהחשבון"), kit.mid, 580, 460, 84, {});
  } else {
    // Disabled while busy so that a second sign-in cannot be started over work already under way.
    kit.button({Act::google}, kit.t("Sign in with Google", "כניסה עם Google"), kit.mid, 530, 460,
               80, {.color = PAPER, .enabled = !net.busy});
    kit.button({Act::close}, kit.t("Continue as guest", "המשך כאורח"), kit.mid, 630, 460, 80, {});
  }
}

void online_panel(Paint& kit, const LobbyView& v) {
  panel(kit, kit.t("Play Online", "משחק ברשת"), ONLINE_W, ONLINE_H);
  // Gates only Create Room and Join, the two controls that need the client. Rules and digits can
  // still be chosen while it connects.
  const bool ready = v.net.ready();
  kit.txt(v.net.google ? kit.t("Ranked when all players sign in with Google",
                               "משחק מדורג כשכולם מחוברים עם Google")
                       : kit.t("Guest • Casual matches only", "אורח • משחקים ללא דירוג"),
          kit.mid, 198, 26, AQUA, 700, 900);
  kit.box(kit.mid, 468, 2, 480, PAPER.alpha(0.12f), 1);

  // Hosting, on the left.
  const double lx = kit.mid - 257;
  kit.txt(kit.t("Host a room", "יצירת חדר"), lx, 250, 36, PAPER, 900, 440);
  kit.txt(kit.t("2–4 players", "2–4 שחקנים"), lx, 296, 25, MUTED, 500, 440);
  // Any value other than "israeli-v1" highlights Classic, and room_panel names the rules by the
  // same test. A third rule set would need a change in both places.
  const bool israeli = v.room_rules == "israeli-v1";
  kit.button({Act::rule, 0}, kit.t("Israeli", "ישראלי"), lx - 111, 380, 206, 76,
             {.color = israeli ? GOLD : BLUE, .size = 28});
  kit.button({Act::rule, 1}, kit.t("Classic", "קלאסי"), lx + 111, 380, 206, 76,
             {.color = israeli ? BLUE : GOLD, .size = 28});
  kit.button({Act::create}, kit.t("Create Room", "יצירת חדר"), lx, 496, 428, 90,
             {.color = GREEN, .symbol = "play", .enabled = ready});
  para(kit, kit.t("Invite friends with a room code", "הזמינו חברים עם קוד חדר"), lx, 580, 24,
       {.color = MUTED, .weight = 500, .limit = 430});

  // Joining, on the right: the field and a phone's keypad in both languages.
  const double rx = kit.mid + 257;
  kit.txt(kit.t("Join by code", "הצטרפות עם קוד"), rx, 250, 36, PAPER, 900, 440);
  // The code padded with en dashes to six places, one character a place so that the dashes
  // still count the digits left.
  kit.box(rx, 318, 400, 68, DARK, 20, platform::hex(0x2c3f74), 2);
  // The places are centred on rx: i = 0 lies at -135 and i = 5 at +135. The code "12" shows as 1 2
  // and four dashes. The dash takes more than one byte in UTF-8, so a place holds a string and not
  // a char.
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string ch = i < v.join_code.size() ? std::string(1, v.join_code[i]) : "–";
    kit.txt(ch, rx + 54 * (static_cast<double>(i) - 2.5), 318, 44, GOLD, 900, 50);
  }
  const bool complete = v.join_code.size() == 6;
  // Twelve keys in three columns and four rows: k = 0 to 8 are the digits 1 to 9, then come erase,
  // 0 and join. The integer division k / 3 picks the row, so k = 7 is the digit 8 in the middle
  // column at y = 412 + 88 * 2 = 588.
  for (int k = 0; k < 12; ++k) {
    const double x = rx + 132 * (k % 3 - 1);
    const double y = 412 + 88 * (k / 3);
    if (k < 9 || k == 10) {
      const int digit = k == 10 ? 0 : k + 1;
      kit.button({Act::digit, digit}, std::to_string(digit), x, y, 120, 76, {.size = 34});
    } else if (k == 9) {
      // Erase and join travel through Act::digit like the digits, so DIGIT_ERASE and DIGIT_JOIN
      // must stay outside 0 to 9 to be told apart.
      kit.button({Act::digit, DIGIT_ERASE}, "", x, y, 120, 76, {.symbol = "back"});
    } else {
      // Needs all six digits as well as a ready client; either one alone leaves the key disabled.
      kit.button({Act::digit, DIGIT_JOIN}, kit.t("Join", "כניסה"), x, y, 120, 76,
                 {.color = GREEN, .enabled = complete && ready, .size = 28});
    }
  }
  kit.txt(network_message(kit.lang, v.net), kit.mid, 738, 25, message_color(v.net), 700, 940);
}

void room_panel(Paint& kit, const RoomView& v) {
  panel(kit, kit.t("Play Online", "משחק ברשת"), ONLINE_W, ONLINE_H);
  // An empty map stands in for a missing room so that the reads below need no null check. It is
  // static because r is a reference and must refer to something that outlives the expression.
  static const value::Value NONE = value::Value::map();
  const value::Value& r = v.room ? *v.room : NONE;
  const bool ready = v.net.ready();
  // Pointers into the payload, null when the field is absent. They are used only within this call,
  // while the caller's room is alive.
  const std::string* code = r.get_string("code");
  const std::string* rules = r.get_string("rules");
  const bool ranked = r.get_bool("ranked").value_or(false);
  const bool host = r.get_bool("host").value_or(false);
  const value::Array* names = r.get_array("names");
  // Counts every entry of names, although only the first four get a seat below.
  const int count = names ? static_cast<int>(names->size()) : 0;

  kit.txt(kit.t("Share this room code", "שתפו את קוד החדר"), kit.mid, 196, 27, AQUA, 700, 900);
  kit.txt(code ? *code : "", kit.mid, 262, 76, GOLD, 900, 600);
  const std::string line =
      (rules && *rules == "israeli-v1" ? kit.t("Israeli", "ישראלי") : kit.t("Classic", "קלאסי")) +
      "   •   " + (ranked ? kit.t("Ranked", "מדורג") : kit.t("Casual", "ללא דירוג")) + "   •   " +
      fill("%d / 4", {count});
  kit.txt(line, kit.mid, 330, 27, PAPER, 700, 900);

  // The seats in two rows of two, seat 0 at the top left in both languages.
  for (int i = 0; i < 4; ++i) {
    // i % 2 picks the side and the integer division i / 2 the row: seat 3 lands at mid + 222 and
    // 420 + 108 = 528.
    const double x = kit.mid + (i % 2 == 0 ? -222 : 222);
    const double y = 420 + 108 * (i / 2);
    const bool taken = i < count;
    // The taken test comes first, which keeps the index inside the array. An entry that is not a
    // string still occupies its seat, with an empty name.
    const std::string name = taken && (*names)[static_cast<std::size_t>(i)].is_string()
                                 ? (*names)[static_cast<std::size_t>(i)].as_string()
                                 : "";
    // The own seat is found by comparing aliases, since the payload is not asked for a seat
    // number. Without the check for an empty alias, a seat with an empty name would be marked as
    // the player's.
    const bool own = taken && !v.net.alias.empty() && name == v.net.alias;
    kit.box(x, y, 424, 92, ROW_FILL, 24, own ? GREEN : BLUE, own ? 3 : 2, 6);
    if (!taken) {
      kit.txt(kit.t("Open seat", "מקום פנוי"), x, y, 27, MUTED, 500, 380);
      continue;
    }
    kit.medallion(i, x - 160, y, 56);
    kit.txt(name, x - 118, y, 29, PAPER, 900, 250, 1);
    // The crown follows seat 0 by position. The payload's host flag is a separate matter: it says
    // whether this player is the host and selects the hint and the buttons below.
    if (i == 0) kit.icon("crown", x + 170, y, 44, GOLD);
  }

  // The client's state comes before the hint, so an error or a request under way replaces the
  // advice to start or wait.
  std::string status = network_message(kit.lang, v.net);
  if (status.empty())
    status = host ? kit.t("Start with 2–4 players", "התחילו עם 2–4 שחקנים")
                  : kit.t("Waiting for the host", "ממתינים למארח");
  kit.txt(status, kit.mid, 614, 26, message_color(v.net), 700, 900);

  if (host) {
    kit.button({Act::exitroom}, kit.t("Leave Room", "יציאה מהחדר"), kit.mid - 205, 698, 370, 84,
               {.enabled = ready});
    // Two conditions: the client can take a request and at least two names are listed. With one
    // player the host sees the button disabled.
    kit.button({Act::deal}, kit.t("Start Game", "התחלת משחק"), kit.mid + 205, 698, 370, 84,
               {.color = GREEN, .symbol = "play", .enabled = ready && count >= 2});
  } else {
    kit.button({Act::exitroom}, kit.t("Leave Room", "יציאה מהחדר"), kit.mid, 698, 370, 84,
               {.enabled = ready});
  }
}

void leaders_panel(Paint& kit, const LeadersView& v) {
  panel(kit, kit.t("Leaderboard", "טבלת מובילים"), 1042, 744);
  static const value::Value NONE = value::Value::map();
  // A ranking that is absent or not an array becomes a null rows and a total of 0, which leads to
  // the empty table's message instead of a bad as_array call.
  const value::Array* rows = v.ranking && v.ranking->is_array() ? &v.ranking->as_array() : nullptr;
  const int total = rows ? static_cast<int>(rows->size()) : 0;
  const value::Value& mine = v.mine ? *v.mine : NONE;

  // One entry serves both the heading and the cells beneath it, so dx and limit keep them aligned.
  // The first column has no key because its text is the rank, worked out from the row's position.
  struct Column {
    double dx;
    std::string_view en, he, key;
    int weight;
    double limit;
  };
  static constexpr Column COLUMNS[5] = {
      {-401, "#", "#", "", 900, 125},
      {-195, "Player", "שחקן", "name", 900, 250},
      {55, "Wins", "ניצחונות", "won", 900, 125},
      {216, "Played", "משחקים", "played", 500, 125},
      {384, "Streak", "רצף", "streak", 500, 125},
  };
  for (const Column& c : COLUMNS)
    kit.txt(kit.t(c.en, c.he), kit.mid + c.dx, 194, 25, AQUA, 900, c.limit);

  // The client's state is written only on an empty table. Once rows are on show, a reload can be
  // seen only by the disabled Refresh button.
  if (total == 0) {
    kit.icon("crown", kit.mid, 372, 130, GOLD);
    std::string m = network_message(kit.lang, v.net);
    if (m.empty())
      m = kit.t("Finish a ranked match to claim the first spot!",
                "סיימו משחק מדורג כדי להוביל בטבלה!");
    kit.txt(m, kit.mid, 478, 28, PAPER, 700, 900);
  }
  for (int i = 0; i < LEADERS_PER_PAGE; ++i) {
    // Turns the page and line into an index, stopping at the end of the list. With 16 rows, page 2
    // starts at 14, draws 14 and 15 and breaks at 16. The test comes before the row is read and
    // also covers a negative page and an empty ranking.
    const int p = v.page * LEADERS_PER_PAGE + i;
    if (p < 0 || p >= total) break;
    const value::Value& row = (*rows)[static_cast<std::size_t>(p)];
    const bool self = row.get_bool("self").value_or(false);
    const double y = 250 + 58 * i;
    kit.box(kit.mid, y, 940, 50, self ? platform::hex(0x214868) : INK, 18, ROW_EDGE, 1);
    for (int c = 0; c < 5; ++c) {
      const Column& col = COLUMNS[c];
      const std::string text = c == 0 ? std::to_string(p + 1) : cell(row, col.key);
      // The gold of the first three ranks wins over the green of the player's own row, but only in
      // the rank column; the other cells of that row stay green.
      const Color ink = c == 0 && p < 3 ? GOLD : self ? GREEN : PAPER;
      kit.txt(text, kit.mid + col.dx, y, 26, ink, col.weight, col.limit);
    }
  }

  // An empty own row means there are no figures to show, so the general note appears instead.
  // Otherwise won, played and streak fill the placeholders in that order.
  const std::string note =
      mine.size() > 0 ? fill(kit.t("Your wins  %d / %d   •   Streak  %d",
                                   "הניצחונות שלך  %d / %d   •   רצף  %d"),
                             {whole(mine, "won"), whole(mine, "played"), whole(mine, "streak")})
                      : kit.t("Top 50 by wins • Only ranked matches count",
                              "50 המובילים בניצחונות • משחקים מדורגים בלבד");
  kit.txt(note, kit.mid, 654, 25, MUTED, 700, 900);

  kit.button({Act::page, -1}, "", kit.mid - 300, 720, 120, 72,
             {.symbol = "back", .enabled = v.page > 0});
  // Asks only for not busy, unlike the room buttons: loading the ranking does not depend on a seat
  // read, so ready() would block it outside a room.
  kit.button({Act::reload}, kit.t("Refresh", "רענון"), kit.mid, 720, 320, 72,
             {.color = AQUA, .symbol = "2", .enabled = !v.net.busy, .size = 28});
  // The argument is a step, and the button works only if the next page would have a row. With 15
  // rows, page 1 gives 14 < 15 and allows page 2; with 14 rows it gives 14 < 14 and page 1 is the
  // last.
  kit.button({Act::page, 1}, "", kit.mid + 300, 720, 120, 72,
             {.symbol = "next", .enabled = (v.page + 1) * LEADERS_PER_PAGE < total});
}

void forfeit_panel(Paint& kit, bool pending) {
  panel(kit, kit.t("Leave the match?", "לצאת מהמשחק?"), 888, 434, false);
  kit.txt(kit.t("Leaving now counts as a loss.", "יציאה כעת נחשבת להפסד."), kit.mid, 392, 29, PAPER,
          500, 800);
  kit.button({Act::cancel}, kit.t("Cancel", "ביטול"), kit.mid - 200, 516, 340, 84, {});
  // Disabled while a request is pending so the forfeit is not sent again; Cancel stays available.
  kit.button({Act::resign}, kit.t("Forfeit", "פרישה"), kit.mid + 200, 516, 340, 84,
             {.color = CORAL, .enabled = !pending});
}

int countdown_seconds(double seconds_left) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends up
  // as 0.
  if (!(seconds_left > 0)) return 0;
  // Rounding up keeps 0 for the moment the deadline is reached: 0.1 still shows 1, and 9.2 shows
  // 10. The cap is applied before the cast, so even infinity fits an int.
  return static_cast<int>(std::min(std::ceil(seconds_left), 1e6));
}

void online_status(Paint& kit, const StatusView& v) {
  const bool setup = v.phase == game_core::Phase::setup;
  const std::string m = network_message(kit.lang, v.net);
  // Drawn before the phase test below, so errors and progress show in every phase, while the
  // countdown is limited to set-up and turns.
  if (!m.empty()) kit.banner(m, kit.mid, setup ? 406 : 235, 645, message_color(v.net), 23);
  if (!setup && v.phase != game_core::Phase::turn) return;
  // The warning colour uses the rounded number on show: 10.4 reads 11 and stays AQUA, 10.0 reads
  // 10 and turns CORAL.
  const int s = countdown_seconds(v.seconds_left);
  kit.banner(std::string(v.code) + "   •   " + std::to_string(s) + "s", setup ? 166 : 174,
             setup ? 204 : 331, 256, s <= 10 ? CORAL : AQUA, 23);
}

}  // namespace presentation
