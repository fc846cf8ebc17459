#include "presentation/kit/focus.hpp"

#include <algorithm>
#include <cmath>

namespace presentation {

namespace {

// Index of the region a press at p lands on (the last one containing it), or -1.
long top_at(const std::vector<HitRegion>& hits, platform::Point p) {
  for (std::size_t i = hits.size(); i-- > 0;) {
    const Rect& r = hits[i].rect;
    if (p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h) return static_cast<long>(i);
  }
  return -1;
}

bool uncovered(const std::vector<HitRegion>& hits, std::size_t i) {
  const Rect& r = hits[i].rect;
  if (r.w <= 0 || r.h <= 0) return false;
  // A grid of points inside the rectangle, as a pointer would try it.
  for (int iy = 1; iy <= 5; ++iy)
    for (int ix = 1; ix <= 7; ++ix) {
      const platform::Point p{r.x + r.w * static_cast<float>(ix) / 8,
                              r.y + r.h * static_cast<float>(iy) / 6};
      if (top_at(hits, p) == static_cast<long>(i)) return true;
    }
  return false;
}

double distance(const Rect& a, const Rect& b) {
  return std::hypot(static_cast<double>(a.cx() - b.cx()), static_cast<double>(a.cy() - b.cy()));
}

// The gap between two spans [a0, a1] and [b0, b1]; 0 when they overlap.
double gap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::max(a0, b0) - std::min(a1, b1));
}

}  // namespace

FocusKey key_of(const std::vector<HitRegion>& hits, std::size_t index) {
  FocusKey key{hits[index].action, 0};
  for (std::size_t i = 0; i < index; ++i) key.nth += hits[i].action == key.action;
  return key;
}

std::optional<std::size_t> find_key(const std::vector<HitRegion>& hits, FocusKey key) {
  int seen = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].action != key.action) continue;
    if (seen++ == key.nth) return i;
  }
  return std::nullopt;
}

std::vector<std::size_t> reachable(const std::vector<HitRegion>& hits) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < hits.size(); ++i)
    if (hits[i].action && uncovered(hits, i)) out.push_back(i);
  return out;
}

std::vector<std::size_t> reading_order(const std::vector<HitRegion>& hits,
                                       std::vector<std::size_t> among, bool rtl) {
  std::stable_sort(among.begin(), among.end(), [&](std::size_t a, std::size_t b) {
    return hits[a].rect.cy() < hits[b].rect.cy();
  });
  std::vector<std::size_t> out;
  out.reserve(among.size());
  std::size_t start = 0;
  while (start < among.size()) {
    const Rect& anchor = hits[among[start]].rect;
    std::size_t end = start + 1;
    while (end < among.size()) {
      const Rect& r = hits[among[end]].rect;
      const double shared = std::min(anchor.y + anchor.h, r.y + r.h) - std::max(anchor.y, r.y);
      if (shared < 0.5 * std::min(anchor.h, r.h)) break;
      ++end;
    }
    std::vector<std::size_t> row(among.begin() + static_cast<std::ptrdiff_t>(start),
                                 among.begin() + static_cast<std::ptrdiff_t>(end));
    std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
      const float xa = hits[a].rect.cx(), xb = hits[b].rect.cx();
      if (xa != xb) return rtl ? xa > xb : xa < xb;
      return hits[a].rect.cy() < hits[b].rect.cy();
    });
    out.insert(out.end(), row.begin(), row.end());
    start = end;
  }
  return out;
}

std::optional<std::size_t> toward(const std::vector<HitRegion>& hits,
                                  const std::vector<std::size_t>& among, std::size_t from,
                                  Step step) {
  const Rect& a = hits[from].rect;
  const bool across_x = step == Step::up || step == Step::down;
  // Candidates fall into tiers: level with `from` (their spans across the direction
  // overlap), within 45 degrees of it, or merely ahead; the nearest of the first tier that
  // has any wins, so Right keeps to a row while the row lasts and still reaches a lone
  // control in a corner.
  std::optional<std::size_t> best;
  int best_tier = 3;
  double best_score = 0;
  for (std::size_t j : among) {
    if (j == from) continue;
    const Rect& b = hits[j].rect;
    const double dx = b.cx() - a.cx(), dy = b.cy() - a.cy();
    double ahead = 0;
    switch (step) {
      case Step::left:
        ahead = -dx;
        break;
      case Step::right:
        ahead = dx;
        break;
      case Step::up:
        ahead = -dy;
        break;
      case Step::down:
        ahead = dy;
        break;
      default:
        return std::nullopt;
    }
    if (ahead < 1) continue;
    const double side =
        across_x ? gap(a.x, a.x + a.w, b.x, b.x + b.w) : gap(a.y, a.y + a.h, b.y, b.y + b.h);
    const double off = std::abs(across_x ? dx : dy);
    const int tier = side <= 0 ? 0 : side <= ahead ? 1 : 2;
    const double score = ahead + 3 * side + 0.5 * off;
    if (tier < best_tier || (tier == best_tier && score < best_score)) {
      best = j;
      best_tier = tier;
      best_score = score;
    }
  }
  return best;
}

std::optional<std::size_t> Focus::resolve(const std::vector<HitRegion>& hits,
                                          std::string_view context, Action preferred, bool rtl) {
  if (context != context_) {
    if (key_) remembered_[context_] = {*key_, rect_};
    key_.reset();
    if (auto it = remembered_.find(context); it != remembered_.end()) {
      key_ = it->second.key;
      rect_ = it->second.rect;
    }
    context_ = std::string(context);
  }
  index_.reset();
  std::optional<std::size_t> nearest;
  if (key_) index_ = find_key(hits, *key_);
  if (key_ && !index_) {
    // Gone: the nearest control of the same kind close by (the next card of the hand).
    for (std::size_t i : reachable(hits)) {
      const double d = distance(hits[i].rect, rect_);
      if (hits[i].action.act == key_->action.act && d < 320 &&
          (!index_ || d < distance(hits[*index_].rect, rect_)))
        index_ = i;
      if (!nearest || d < distance(hits[*nearest].rect, rect_)) nearest = i;
    }
  }
  if (!index_ && preferred) {
    for (std::size_t i : reachable(hits))
      if (hits[i].action == preferred) {
        index_ = i;
        break;
      }
  }
  if (!index_) index_ = nearest;
  if (!index_) {
    double largest = -1;
    for (std::size_t i : reading_order(hits, reachable(hits), rtl)) {
      const double area = static_cast<double>(hits[i].rect.w) * hits[i].rect.h;
      if (area > largest) {
        largest = area;
        index_ = i;
      }
    }
  }
  // A pass that drew no control at all keeps the focus for the next one.
  if (index_) {
    key_ = key_of(hits, *index_);
    rect_ = hits[*index_].rect;
  }
  return index_;
}

void Focus::focus_on(FocusKey key, std::string_view context) {
  if (context != context_) {
    if (key_) remembered_[context_] = {*key_, rect_};
    context_ = std::string(context);
  }
  key_ = key;
  index_.reset();
}

bool Focus::move(const std::vector<HitRegion>& hits, Step step, bool rtl) {
  if (!index_ || *index_ >= hits.size()) return false;
  const std::vector<std::size_t> live = reachable(hits);
  std::optional<std::size_t> to;
  if (step == Step::next || step == Step::previous) {
    const std::vector<std::size_t> order = reading_order(hits, live, rtl);
    if (order.empty()) return false;
    const std::size_t n = order.size();
    const auto at = std::find(order.begin(), order.end(), *index_);
    std::size_t pos = 0;
    if (at == order.end())
      pos = step == Step::next ? 0 : n - 1;
    else
      pos = static_cast<std::size_t>(at - order.begin());
    if (at != order.end()) pos = step == Step::next ? (pos + 1) % n : (pos + n - 1) % n;
    to = order[pos];
  } else {
    to = toward(hits, live, *index_, step);
  }
  if (!to || *to == *index_) return false;
  index_ = to;
  key_ = key_of(hits, *to);
  rect_ = hits[*to].rect;
  return true;
}

void focus_ring(Paint& kit, const Rect& r) {
  const double x = r.cx(), y = r.cy();
  // A light line in a dark rim, drawn beyond the region so it never hides the control's own
  // edge or label, and clear of the corners of a hand card turned in its fan.
  kit.box(x, y, r.w + 30, r.h + 30, platform::TRANSPARENT, 28, FOCUS_RIM.alpha(0.85f), 10);
  kit.box(x, y, r.w + 24, r.h + 24, platform::TRANSPARENT, 25, FOCUS_RING, 5);
}

}  // namespace presentation
