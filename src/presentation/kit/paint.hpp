// Paint: the drawing kit every screen and panel draws through: the logical board and its fit
// to the window, boxes through a bounded style cache, text, tinted icons, buttons that record
// their hit regions, cards, card backs, seat medallions and banners. The shell owns one and
// hands it to each unit; nothing here knows about matches, sessions or storage.
//
// Units: logical board units (w x 810, y downward, angles in radians, positive = clockwise).
// Every shape is given by its centre and size. All drawing calls are valid only inside a
// redraw pass, between the canvas's begin_frame and end_frame.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "localization/copy.hpp"
#include "platform/canvas.hpp"
#include "presentation/kit/action.hpp"
#include "presentation/kit/paint_palette.hpp"

namespace presentation {

using platform::Rect;

// The logical board's fixed height and its range of widths.
inline constexpr double BOARD_HEIGHT = 810;
inline constexpr double MIN_WIDTH = 1440;
inline constexpr double MAX_WIDTH = 1930;

// ---------------------------------------------------------------------------------------
// Fitting the board to the window.

// What the fit needs to know about the window, in window pixels.
struct WindowMetrics {
  int width = 0;  // drawable size
  int height = 0;
  bool mobile = false;
  // The display's safe area mapped into window pixels (mobile only); a zero area means
  // "not reported".
  Rect safe_area{};
};

struct BoardFit {
  double w = MIN_WIDTH;  // logical board width
  double mid = MIN_WIDTH / 2;
  double scale = 1;     // window pixels per logical unit
  double offset_x = 0;  // window pixel of logical x = 0
  double offset_y = 0;  // window pixel of logical y = 0
  Rect safe{};          // the part of the window the board is centred in
};

// The board width, scale and offset for a window: the board keeps its height of 810 units,
// widens from 1440 up to 1930 units with the window, and is centred on the safe area.
// A window of zero size gives the default board at scale 1.
BoardFit fit_board(const WindowMetrics& window);

// ---------------------------------------------------------------------------------------
// Box styles.

// Prepared box styles keyed by their five parameters. Bounded: once it holds more than
// LIMIT styles, the next new style empties it first. An open-addressed table sized for the
// bound, so a lookup is a hash and usually one probe, with no allocation after start.
class StyleCache {
 public:
  static constexpr std::size_t LIMIT = 400;

  StyleCache();
  // The prepared style for these parameters, built on a miss.
  const platform::BoxStyle& get(Color fill, int radius, Color edge, int thickness, int shadow);
  std::size_t size() const { return count_; }
  void clear();

 private:
  static constexpr std::size_t SLOTS = 1024;  // a power of two, well above 2 * (LIMIT + 1)
  struct Key {
    std::uint32_t bits[11];
    bool operator==(const Key& o) const;
  };
  struct Slot {
    Key key;
    platform::BoxStyle style;
    bool used = false;
  };
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// ---------------------------------------------------------------------------------------
// Hit regions.

// An action recorded with the rectangle (corner form, logical units) it answers to.
struct HitRegion {
  Action action;
  Rect rect;
};

// The action of the region under p: the last recorded region that contains it; none when no
// region does.
Action region_at(const std::vector<HitRegion>& hits, platform::Point p);

// The background behind the board: it covers the whole window, in window pixels, and takes
// one colour input (red on the home screen, yellow on the result screen, black elsewhere).
struct Background {
  Rect pixels{};
  Color mood = platform::BLACK;
};

// How a button looks: its face colour, the icon beside or instead of the label, whether it
// can be pressed, and the label's size.
struct ButtonStyle {
  Color color = BLUE;
  std::string_view symbol;
  bool enabled = true;
  double size = 32;
};

// A line of text beyond its size: colour, weight, the width it shrinks to fit (never below
// size 10), and where it sits on x (0 centred on it, 1 starting at it, -1 ending at it).
struct TextStyle {
  Color color = PAPER;
  int weight = 700;
  double limit = 900;
  double align = 0;
};

// A box: its fill, corner radius, border colour and width, and the drop shadow's size.
struct BoxLook {
  Color fill;
  double radius = 18;
  Color edge = platform::TRANSPARENT;
  double border = 0;
  double shadow = 0;
};

// Integers that `txt` draws in decimal (bool is not a number here).
template <typename T>
concept WholeNumber = std::integral<T> && !std::same_as<T, bool>;

// ---------------------------------------------------------------------------------------

class Paint {
 public:
  // Font weight keys; 900 renders at a capped axis value (see platform::Text).
  static constexpr int WEIGHTS[3] = {500, 700, 900};

  explicit Paint(platform::Canvas* canvas = nullptr);

  // --- State shared by every screen ----------------------------------------------------
  platform::Canvas* canvas = nullptr;  // the surface drawn on
  localization::Copy lang;
  std::map<std::string, platform::ImageId, std::less<>> icons;  // icon id -> uploaded image
  std::map<int, int> fonts;  // weight key -> the font's weight axis value
  StyleCache boxes;
  Background background;
  double w = MIN_WIDTH;
  double mid = MIN_WIDTH / 2;
  std::vector<HitRegion> hits;
  Action hover;         // the region under the pointer
  Action pressed;       // the region the current press began on, none when there is no press
  bool mobile = false;  // hover looks are off on touch screens

  // Window queries and the redraw request, supplied by the shell (tests supply fakes).
  std::function<WindowMetrics()> window;
  std::function<void()> request_redraw;

  // --- Set-up ------------------------------------------------------------------------------
  // Once at start: uploads the icons, makes the fonts, sets up the background and fits the
  // board. The shell calls resize_board again on every size change, resume and focus gain.
  void init_paint();
  // The part of init_paint that needs only the canvas: icon images and the fonts.
  void init_assets();
  // Both with the icons rasterised ahead (Icons::prepare, on another thread at start-up), so
  // only their upload is left.
  using IconImages = std::map<std::string, platform::MipImage, std::less<>>;
  void init_paint(const IconImages& icon_images);
  void init_assets(const IconImages& icon_images);
  // Fits the board to the window (WindowMetrics from `window`) and requests a redraw.
  void resize_board();
  // Applies a computed fit: board width, view transform and background size.
  void apply_fit(const BoardFit& fit, int window_width, int window_height);

  std::string t(std::string_view en, std::string_view he) const { return lang.t(en, he); }

  // --- Primitives (centre coordinates) -----------------------------------------------------
  static Rect rect(double x, double y, double b, double h);

  void box(double x, double y, double b, double h, const BoxLook& look);
  // The same with the look's fields in order (the table's calls).
  void box(double x, double y, double b, double h, Color color, double r = 18,
           Color edge = platform::TRANSPARENT, double thickness = 0, double shadow = 0) {
    box(x, y, b, h, BoxLook{color, r, edge, thickness, shadow});
  }

  // One line of text of size px centred vertically on y, placed on x by the style's align.
  void txt(std::string_view text, double x, double y, double px, const TextStyle& style);
  template <WholeNumber I>
  void txt(I number, double x, double y, double px, const TextStyle& style) {
    txt(std::string_view(std::to_string(number)), x, y, px, style);
  }
  void txt(double number, double x, double y, double px, const TextStyle& style);
  // The same with the style's fields in order (the table's calls).
  void txt(std::string_view text, double x, double y, double px, Color color = PAPER,
           int weight = 700, double limit = 900, double align = 0) {
    txt(text, x, y, px, TextStyle{color, weight, limit, align});
  }
  template <WholeNumber I>
  void txt(I number, double x, double y, double px, Color color = PAPER, int weight = 700,
           double limit = 900, double align = 0) {
    txt(number, x, y, px, TextStyle{color, weight, limit, align});
  }
  void txt(double number, double x, double y, double px, Color color = PAPER, int weight = 700,
           double limit = 900, double align = 0) {
    txt(number, x, y, px, TextStyle{color, weight, limit, align});
  }

  // A tinted icon in the square of side `size` centred on (x, y). Unknown ids draw nothing.
  void icon(std::string_view id, double x, double y, double size, Color color = PAPER,
            double angle = 0);

  void hit(Action action, double x, double y, double b, double h);

  // A raised button centred on (x, y), b by h, with an icon, a label or both. A disabled
  // button is drawn grey and records no hit region.
  void button(Action action, std::string_view label, double x, double y, double b, double h,
              const ButtonStyle& style = {});
  void small_button(Action action, std::string_view symbol, double x, double y);

  // --- Cards and badges (paint_cards.cpp) ------------------------------------------------
  // A card face, or the back for a negative id (marked when the state is "selected").
  // state: "", "selected", "legal", "pair" or "locked"; anything else draws a plain card.
  void card(int id, double x, double y, double b, double angle = 0, std::string_view state = "",
            double squeeze = 1);
  void back_card(double x, double y, double b, double angle = 0, bool marked = false,
                 double squeeze = 1);
  void medallion(int seat, double x, double y, double b);
  void banner(std::string_view label, double x, double y, double b, Color col = GOLD,
              double fs = 27);

  // The font key that `txt` and the canvas's measure use for a weight.
  int weight_key(int weight) const;
};

// Number of units of the card design: a card is drawn at width b, so each unit is b / 120.
inline constexpr double CARD_W = 120;
inline constexpr double CARD_H = 168;

}  // namespace presentation
