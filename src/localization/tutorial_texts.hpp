// The tutorial's texts in both languages, step by step (the steps themselves are
// game_session::STEPS).
#pragma once

#include <array>
#include <string_view>

namespace localization {

// A text in both languages.
struct Bilingual {
  // A view, not a copy: the characters must outlive it, as the string literals below do.
  std::string_view en;
  std::string_view he;
};

// The texts name ranks that the cards of the step with the same index must bear out. The first
// lesson speaks of a 6, and its step has 16 on the pile and expects 17, both 6s; changing a step's
// cards therefore means checking both texts in both languages. LESSONS has its own literal size,
// apart from STEP_COUNT: a tenth step needs both raised, and an array with too few entries still
// compiles, leaving empty texts at its end.
struct Lesson {
  Bilingual instruction;  // what to try
  // Worded as if the move has already happened, so it fits only the expected card. The last lesson
  // accepts any card, and its text holds because 20, 13 and 26 are all lower than the ace.
  Bilingual result;       // the rule the move showed
};

// One per step of game_session::STEPS, in the same order.
inline constexpr std::array<Lesson, 9> LESSONS = {{
    {{"Match the 6 on the pile, or play higher.", "התאימו ל-6 שבערימה, או שחקו קלף גבוה יותר."},
     {"An equal rank is always allowed, and suits never matter.",
      "דרגה שווה תמיד מותרת, והצורה של הקלף לא משנה."}},
    {{"An ace is hard to beat. Reset the pile with your 2.", "קשה לנצח אס. אפסו את הערימה עם ה-2."},
     {"The 2 stays on the pile, and the next player may play anything.",
      "ה-2 נשאר בערימה, והשחקן הבא רשאי לשחק כל קלף."}},
    {{"Play the transparent 3 on the 7.", "שחקו את ה-3 השקוף על ה-7."},
     {"A 3 is see-through: the 7 still applies, so 7 or lower must follow.",
      "ה-3 שקוף: ה-7 עדיין בתוקף, ולכן צריך 7 או נמוך ממנו."}},
    {{"Play a 7 to set a ceiling for the next player.", "שחקו 7 כדי לקבוע תקרה לשחקן הבא."},
     {"After a 7 only 7 or lower may follow, besides the 10 that is always legal.",
      "אחרי 7 מותר רק 7 או נמוך ממנו, מלבד ה-10 שתמיד מותר."}},
    {{"Skip the next player with an 8.", "דלגו על השחקן הבא עם 8."},
     {"Each 8 skips one active player. Two 8s would skip two.",
      "כל 8 מדלג על שחקן פעיל אחד. שני קלפי 8 ידלגו על שניים."}},
    {{"Burn the pile with a 10.", "שרפו את הערימה עם 10."},
     {"The pile is gone, and you play again.", "הערימה נעלמה, ואתם משחקים שוב."}},
    {{"Three 5s lie on the pile. Add the fourth to burn it.",
      "שלושה קלפי 5 בערימה. הוסיפו את הרביעי כדי לשרוף אותה."},
     {"Four equal ranks in a row burn the pile, and you play again.",
      "ארבעה קלפים שווים ברצף שורפים את הערימה, ואתם משחקים שוב."}},
    {{"Your hand and the stock are empty. Play your face-up 9.",
      "היד והקופה ריקות. שחקו את ה-9 הגלוי שלכם."},
     {"Face-up cards are played one at a time, once your hand is empty.",
      "קלפים גלויים משחקים אחד בכל פעם, כשהיד ריקה."}},
    {{"Only hidden cards are left. Pick any one and flip it.",
      "נשארו רק קלפים מוסתרים. בחרו אחד והפכו אותו."},
     {"The card was too low for the ace, so it goes to your hand with the pile.",
      "הקלף היה נמוך מהאס, ולכן הוא עובר ליד יחד עם הערימה."}},
}};

}  // namespace localization
