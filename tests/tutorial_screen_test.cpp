// The tutorial played through the UI driver: every step's wrong cards refused, its right card
// accepted with the engine's sounds, and the way home at the end.
#include <algorithm>

#include "game_session/tutorial.hpp"
#include "localization/tutorial_texts.hpp"
#include "rules/v1.hpp"
#include "ui_driver.hpp"

namespace ui_test {
namespace {

using game_session::STEPS;

std::string slot_id(int j) { return "lesson/" + std::to_string(j); }

void open_tutorial(UiDriver& d) {
  ASSERT_TRUE(d.tap("help"));
  ASSERT_TRUE(d.tap("tutorial"));
  ASSERT_EQ(d.screen.screen, "tutorial");
}

TEST(TutorialScreen, EveryStepRefusesTheWrongCardsAndAcceptsTheRightOne) {
  UiDriver d;
  open_tutorial(d);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const auto& step = STEPS[static_cast<std::size_t>(i)];
    const auto& texts = localization::LESSONS[static_cast<std::size_t>(i)];
    ASSERT_EQ(d.screen.lesson, i);
    EXPECT_TRUE(d.shows("Practice round   " + std::to_string(i + 1) + " / 9"));
    EXPECT_TRUE(d.shows(std::string(texts.instruction.en)));
    // Nothing picked: the commit button is drawn but cannot be pressed.
    EXPECT_FALSE(d.visible("attempt"));
    EXPECT_TRUE(d.shows(step.zone == game_core::Zone::down ? "Flip" : "Play"));
    int right = -1;
    for (int j = 0; j < 3; ++j) {
      const int card = step.cards[static_cast<std::size_t>(j)];
      if (step.expected < 0 || card == step.expected) {
        if (right < 0) right = j;
        continue;
      }
      const int denied = d.played("deny");
      ASSERT_TRUE(d.tap(slot_id(j)));
      ASSERT_TRUE(d.tap("attempt"));
      EXPECT_TRUE(d.shows("Try a different card"));
      EXPECT_EQ(d.played("deny"), denied + 1);
      EXPECT_FALSE(d.screen.menus.lesson_done);
    }
    ASSERT_GE(right, 0);
    // The next pick clears the refusal at once.
    ASSERT_TRUE(d.tap(slot_id(right)));
    EXPECT_FALSE(d.shows("Try a different card"));
    ASSERT_TRUE(d.tap("attempt"));
    EXPECT_TRUE(d.screen.menus.lesson_done);
    EXPECT_TRUE(d.shows(std::string(texts.result.en)));
    // A finished step's cards no longer answer.
    EXPECT_FALSE(d.visible(slot_id(right)));
    ASSERT_TRUE(d.shows(i == 8 ? "Finish" : "Next"));
    ASSERT_TRUE(d.tap("continue"));
  }
  EXPECT_EQ(d.screen.screen, "home");
}

// The result of an accepted step is the engine's: these sounds come from its events.
TEST(TutorialScreen, AcceptedMovesSoundLikeTheEngineOutcome) {
  struct Case {
    int step;
    std::vector<std::string> clips;  // each must have started at least once
  };
  // A burn; the skip rank; a hidden card turned (its heartbeat) and then the pile taken up.
  const Case cases[] = {{5, {"burn"}}, {4, {"skip"}}, {8, {"heart", "fan"}}};
  for (const Case& c : cases) {
    UiDriver d;
    open_tutorial(d);
    for (int i = 0; i < c.step; ++i) d.screen.menus.next_lesson();
    d.render();
    const auto& step = STEPS[static_cast<std::size_t>(c.step)];
    int right = 0;
    for (int j = 0; j < 3; ++j)
      if (step.cards[static_cast<std::size_t>(j)] == step.expected) right = j;
    ASSERT_TRUE(d.tap(slot_id(right)));
    d.sounds.clear();
    ASSERT_TRUE(d.tap("attempt"));
    d.run(3);
    for (const auto& clip : c.clips)
      EXPECT_GT(d.played(clip), 0) << "step " << c.step + 1 << " should sound " << clip;
  }
}

TEST(TutorialScreen, EveryHiddenCardOfTheLastStepSucceedsAndIsRevealed) {
  const auto& step = STEPS[8];
  const auto& texts = localization::LESSONS[8];
  for (int j = 0; j < 3; ++j) {
    UiDriver d;
    open_tutorial(d);
    for (int i = 0; i < 8; ++i) d.screen.menus.next_lesson();
    d.render();
    EXPECT_TRUE(d.shows("Practice round   9 / 9"));
    ASSERT_TRUE(d.tap(slot_id(j)));
    ASSERT_TRUE(d.tap("attempt"));
    EXPECT_TRUE(d.screen.menus.lesson_done);
    EXPECT_TRUE(d.shows(std::string(texts.result.en)));
    // Only the turned card shows its face: its rank label is drawn, the others stay backs.
    const int card = step.cards[static_cast<std::size_t>(j)];
    const std::string rank = std::string(rules::RANKS[rules::rank(card)]);
    EXPECT_TRUE(d.shows(rank));
    for (int k = 0; k < 3; ++k) {
      if (k == j) continue;
      const int other = step.cards[static_cast<std::size_t>(k)];
      EXPECT_FALSE(d.shows(std::string(rules::RANKS[rules::rank(other)])));
    }
  }
}

TEST(TutorialScreen, LeavesNoTraceAndCanBeLeftAtAnyTime) {
  UiDriver d;
  // A saved match from before must stay as it was.
  ASSERT_TRUE(d.tap("quick"));
  ASSERT_TRUE(d.tap("pause"));
  ASSERT_TRUE(d.tap("leave"));
  ASSERT_TRUE(d.tap("accept"));
  const auto saved = d.files->files;
  open_tutorial(d);
  ASSERT_TRUE(d.tap(slot_id(1)));
  ASSERT_TRUE(d.tap("attempt"));
  ASSERT_TRUE(d.tap("continue"));
  EXPECT_EQ(d.screen.lesson, 1);
  ASSERT_TRUE(d.tap("home"));
  EXPECT_EQ(d.screen.screen, "home");
  EXPECT_EQ(d.files->files, saved);
  EXPECT_TRUE(d.visible("resume"));
  // Entering again starts from the first step.
  open_tutorial(d);
  EXPECT_EQ(d.screen.lesson, 0);
  EXPECT_EQ(d.screen.menus.lesson_pick, -1);
}

TEST(TutorialScreen, HebrewTexts) {
  UiDriver d;
  ASSERT_TRUE(d.tap("language"));
  open_tutorial(d);
  // The count is isolated left to right inside the Hebrew title.
  EXPECT_TRUE(d.shows("סיבוב אימון   \u20661 / 9\u2069"));
  EXPECT_TRUE(d.shows(std::string(localization::LESSONS[0].instruction.he)));
  ASSERT_TRUE(d.tap(slot_id(0)));
  ASSERT_TRUE(d.tap("attempt"));
  EXPECT_TRUE(d.shows("כדאי לנסות קלף אחר"));
  // The refusal lasts 1.7 s.
  d.run(1.8);
  EXPECT_FALSE(d.shows("כדאי לנסות קלף אחר"));
}

}  // namespace
}  // namespace ui_test
