// The tutorial screen: one practice step at a time, its pile, its three cards and the button
// that commits the picked card or moves on.
#include "game_session/tutorial.hpp"
#include "localization/tutorial_texts.hpp"
#include "presentation/match_panels.hpp"
#include "presentation/menus.hpp"

namespace presentation {

using game_session::STEP_COUNT;
using game_session::STEPS;

// One text pair per step.
static_assert(localization::LESSONS.size() == game_session::STEP_COUNT);

namespace {
// The step shown: the first one for a lesson out of range.
std::size_t step_index(int lesson) {
  return static_cast<std::size_t>(lesson >= 0 && lesson < STEP_COUNT ? lesson : 0);
}

const game_session::Step& step_of(int lesson) { return STEPS[step_index(lesson)]; }
}  // namespace

void Menus::begin_tutorial() {
  state_.screen = "tutorial";
  state_.lesson = 0;
  lesson_pick = -1;
  lesson_done = false;
}

void Menus::pick_lesson(int j) {
  if (state_.screen != "tutorial" || lesson_done || j < 0 || j > 2) return;
  lesson_pick = j;
}

void Menus::attempt_lesson(audio::Sound* sound) {
  // The button exists only with a card picked and the step open.
  if (state_.screen != "tutorial" || lesson_done || lesson_pick < 0) return;
  const game_core::ApplyResult r = game_session::attempt(state_.lesson, lesson_pick);
  if (game_session::refused_by_step(r)) {
    if (sound && state_.storage) sound->play("deny", state_.storage->settings);
    state_.toast = kit_.t("Try a different card", "כדאי לנסות קלף אחר");
    state_.toast_time = 1.7;
    return;
  }
  if (!r.error.empty()) return;
  lesson_done = true;
  if (sound && state_.storage)
    sound->move(std::span<const game_core::Event>(r.events.begin(), r.events.end()),
                state_.storage->settings, false);
}

bool Menus::next_lesson() {
  lesson_pick = -1;
  lesson_done = false;
  if (state_.lesson + 1 >= STEP_COUNT) return false;
  ++state_.lesson;
  return true;
}

void tutorial_screen(Paint& kit, const TutorialView& tv) {
  const game_session::Step& step = step_of(tv.lesson);
  const bool he = kit.lang.hebrew;
  const bool hidden = step.zone == game_core::Zone::down;

  kit.small_button({Act::home}, "close", kit.w - 64, 58);
  // In Hebrew the count is isolated left to right, so it reads "3 / 9" and not "9 / 3".
  const std::string count = std::to_string(tv.lesson + 1) + " / " + std::to_string(STEP_COUNT);
  kit.txt(
      kit.t("Practice round", "סיבוב אימון") + "   " + (he ? "\u2066" + count + "\u2069" : count),
      kit.mid, 64, 40, {.color = GOLD, .weight = 900});
  const localization::Lesson& texts = localization::LESSONS[step_index(tv.lesson)];
  kit.txt(he ? texts.instruction.he : texts.instruction.en, kit.mid, 136, 32, {.limit = 1120});

  // The pile, slightly fanned: each card turned 0.05 rad more than the one before.
  const auto n = static_cast<double>(step.pile.size());
  for (std::size_t k = 0; k < step.pile.size(); ++k) {
    const double i = static_cast<double>(k);
    kit.card(step.pile[k], kit.mid + 50 * (i - (n - 1) / 2), 286, 118, 0.05 * (i - 1));
  }

  for (int j = 0; j < 3; ++j) {
    const double x = kit.mid + 202 * (j - 1);
    const bool picked = j == tv.pick;
    const double y = 586 - (picked ? 17 : 0);
    const int id = step.cards[static_cast<std::size_t>(j)];
    if (hidden && !(picked && tv.done))
      kit.back_card(x, y, 142, 0, picked);
    else
      kit.card(id, x, y, 142, 0, picked ? "selected" : "");
    if (!tv.done) kit.hit({Act::lesson, j}, x, y, 150, 205);
  }

  if (!tv.done) {
    if (!tv.toast.empty()) kit.banner(tv.toast, kit.mid, 436, 560, CORAL, 27);
    kit.button({Act::attempt}, hidden ? kit.t("Flip", "הפוך קלף") : kit.t("Play", "שחק"), kit.mid,
               748, 330, 80, {.color = GREEN, .symbol = "play", .enabled = tv.pick >= 0});
  } else {
    kit.banner(he ? texts.result.he : texts.result.en, kit.mid, 436, 1180, GREEN, 25);
    kit.button({Act::next_lesson},
               tv.lesson + 1 >= STEP_COUNT ? kit.t("Finish", "סיום") : kit.t("Next", "הבא"),
               kit.mid, 748, 330, 80, {.color = GOLD, .symbol = "play"});
  }
}

void Menus::tutorial_screen() {
  presentation::tutorial_screen(kit_,
                                {state_.lesson, lesson_pick, lesson_done,
                                 state_.toast_time > 0 ? std::string_view(state_.toast) : ""});
}

}  // namespace presentation
