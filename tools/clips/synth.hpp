// Small synthesis kit for the clip generator: buffers, noise, filters, envelopes and a few
// instruments. Everything is deterministic (seeded noise), so the build writes the same clips
// every time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace clips {

constexpr double PI = 3.14159265358979323846;
constexpr int RATE = 48000;

inline int frames_of(double seconds) { return static_cast<int>(std::lround(seconds * RATE)); }
inline double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }
inline double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A mono or stereo buffer of float samples, interleaved when stereo.
struct Buffer {
  int channels = 1;
  std::vector<float> data;

  Buffer() = default;
  Buffer(int ch, int frames) : channels(ch), data(static_cast<size_t>(ch) * frames, 0.0f) {}
  int frames() const { return static_cast<int>(data.size() / channels); }
  float& at(int frame, int ch = 0) { return data[static_cast<size_t>(frame) * channels + ch]; }
  float at(int frame, int ch = 0) const { return data[static_cast<size_t>(frame) * channels + ch]; }
};

// xorshift-based noise; one generator per voice keeps recipes independent of each other.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {
    for (int i = 0; i < 4; ++i) next();
  }
  std::uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  // Uniform in [-1, 1).
  double white() { return static_cast<double>(next() >> 11) / 4503599627370496.0 - 1.0; }
  // Uniform in [lo, hi).
  double range(double lo, double hi) { return lo + (hi - lo) * (white() * 0.5 + 0.5); }

 private:
  std::uint64_t s_;
};

// RBJ biquad. Coefficients may be recomputed per sample for sweeps.
class Biquad {
 public:
  enum Type { LOW, HIGH, BAND, PEAK };
  void set(Type type, double hz, double q, double gain_db = 0.0) {
    hz = std::clamp(hz, 10.0, RATE * 0.45);
    const double w = 2.0 * PI * hz / RATE;
    const double cw = std::cos(w), sw = std::sin(w);
    const double alpha = sw / (2.0 * q);
    const double a = std::pow(10.0, gain_db / 40.0);
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
      case LOW:
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
      case HIGH:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
      case BAND:  // constant 0 dB peak gain
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
      case PEAK:
        b0 = 1 + alpha * a;
        b1 = -2 * cw;
        b2 = 1 - alpha * a;
        a0 = 1 + alpha / a;
        a1 = -2 * cw;
        a2 = 1 - alpha / a;
        break;
    }
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
  }
  double run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole low-pass, cheap smoothing for noise colour and control signals.
class OnePole {
 public:
  void set(double hz) { k_ = 1.0 - std::exp(-2.0 * PI * hz / RATE); }
  double run(double x) { return y_ += k_ * (x - y_); }

 private:
  double k_ = 1.0, y_ = 0.0;
};

// Attack / exponential decay envelope; t in seconds from the note's start.
inline double perc(double t, double attack, double decay) {
  if (t < 0) return 0.0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Attack-hold-release envelope with smooth (raised-cosine) edges.
inline double ahr(double t, double attack, double hold, double release) {
  if (t < 0) return 0.0;
  if (t < attack) return 0.5 - 0.5 * std::cos(PI * t / attack);
  t -= attack;
  if (t < hold) return 1.0;
  t -= hold;
  if (t < release) return 0.5 + 0.5 * std::cos(PI * t / release);
  return 0.0;
}

// Adds src into dst starting at frame `at`, wrapping around when `wrap` (for loops).
inline void mix_into(Buffer& dst, const Buffer& src, int at, double gain, double pan = 0.0,
                     bool wrap = false) {
  const int n = dst.frames();
  const double l = std::cos((pan + 1.0) * PI / 4.0) * std::sqrt(2.0);
  const double r = std::sin((pan + 1.0) * PI / 4.0) * std::sqrt(2.0);
  for (int i = 0; i < src.frames(); ++i) {
    int f = at + i;
    if (wrap) {
      f %= n;
      if (f < 0) f += n;
    } else if (f < 0 || f >= n) {
      continue;
    }
    for (int c = 0; c < dst.channels; ++c) {
      const double s = src.channels == 1 ? src.at(i) : src.at(i, std::min(c, src.channels - 1));
      const double p = dst.channels == 2 ? (c == 0 ? l : r) : 1.0;
      dst.at(f, c) += static_cast<float>(s * gain * p);
    }
  }
}

inline float peak(const Buffer& b) {
  float p = 0;
  for (float s : b.data) p = std::max(p, std::fabs(s));
  return p;
}

// Scales the buffer so its peak sits at `db` below full scale.
inline void normalise(Buffer& b, double db) {
  const float p = peak(b);
  if (p <= 0) return;
  const float k = static_cast<float>(db_to_gain(db) / p);
  for (float& s : b.data) s *= k;
}

// Short raised-cosine fades at both ends so a one-shot starts and stops at silence.
inline void edge_fades(Buffer& b, double in_s, double out_s) {
  const int n = b.frames();
  const int fi = std::min(n, frames_of(in_s)), fo = std::min(n, frames_of(out_s));
  for (int i = 0; i < fi; ++i) {
    const float g = static_cast<float>(0.5 - 0.5 * std::cos(PI * i / fi));
    for (int c = 0; c < b.channels; ++c) b.at(i, c) *= g;
  }
  for (int i = 0; i < fo; ++i) {
    const float g = static_cast<float>(0.5 - 0.5 * std::cos(PI * i / fo));
    for (int c = 0; c < b.channels; ++c) b.at(n - 1 - i, c) *= g;
  }
}

// Removes a DC offset that low thumps and asymmetric noise can leave behind.
inline void dc_block(Buffer& b) {
  for (int c = 0; c < b.channels; ++c) {
    double x1 = 0, y1 = 0;
    for (int i = 0; i < b.frames(); ++i) {
      const double x = b.at(i, c);
      const double y = x - x1 + 0.9995 * y1;
      x1 = x;
      y1 = y;
      b.at(i, c) = static_cast<float>(y);
    }
  }
}

// A small stereo reverb (parallel combs into series all-passes, Freeverb-like). Run over a
// periodic signal several times, it settles into a periodic tail, which keeps loops seamless.
class Reverb {
 public:
  explicit Reverb(double room = 0.82, double damp = 0.3) : room_(room), damp_(damp) {
    static const int combs[8] = {1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116};
    static const int alls[4] = {556, 441, 341, 225};
    for (int ch = 0; ch < 2; ++ch) {
      const int spread = ch * 23;
      for (int i = 0; i < 8; ++i) comb_[ch][i].assign((combs[i] + spread) * RATE / 44100, 0.0f);
      for (int i = 0; i < 4; ++i) all_[ch][i].assign((alls[i] + spread) * RATE / 44100, 0.0f);
    }
  }
  // Returns the wet signal for one stereo input frame.
  void run(float in_l, float in_r, float& out_l, float& out_r) {
    const float in[2] = {in_l, in_r};
    float out[2];
    for (int ch = 0; ch < 2; ++ch) {
      const float x = (in[0] + in[1]) * 0.015f + in[ch] * 0.005f;
      float acc = 0;
      for (int i = 0; i < 8; ++i) {
        auto& line = comb_[ch][i];
        size_t& p = comb_pos_[ch][i];
        const float y = line[p];
        store_[ch][i] = static_cast<float>(y * (1 - damp_) + store_[ch][i] * damp_);
        line[p] = x + static_cast<float>(store_[ch][i] * room_);
        p = (p + 1) % line.size();
        acc += y;
      }
      for (int i = 0; i < 4; ++i) {
        auto& line = all_[ch][i];
        size_t& p = all_pos_[ch][i];
        const float b = line[p];
        line[p] = acc + b * 0.5f;
        acc = b - acc;
        p = (p + 1) % line.size();
      }
      out[ch] = acc;
    }
    out_l = out[0];
    out_r = out[1];
  }

 private:
  double room_, damp_;
  std::vector<float> comb_[2][8], all_[2][4];
  size_t comb_pos_[2][8] = {}, all_pos_[2][4] = {};
  float store_[2][8] = {};
};

// ---- Instruments: each renders one note into a fresh mono buffer. ----

// Electric piano: two-operator FM with a bell-like attack that mellows as it decays.
inline Buffer epiano(double hz, double seconds, double velocity) {
  Buffer b(1, frames_of(seconds + 0.6));
  double pc = 0, pm = 0;
  for (int i = 0; i < b.frames(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double env = perc(t, 0.004, 0.9 + 200.0 / hz) * ahr(t, 0.0, seconds, 0.5);
    const double index = (0.25 + 1.8 * velocity) * std::exp(-t * 6.0);
    pm += 2 * PI * hz * 1.0 / RATE;
    pc += 2 * PI * hz / RATE;
    const double tine = std::sin(2 * PI * hz * 7.0 * t) * 0.06 * std::exp(-t * 40.0);
    b.at(i) = static_cast<float>(env * velocity * (std::sin(pc + index * std::sin(pm)) + tine));
  }
  return b;
}

// Round bass: sine with a touch of second harmonic and a soft pluck at the start.
inline Buffer bass(double hz, double seconds, double velocity) {
  Buffer b(1, frames_of(seconds + 0.12));
  double ph = 0;
  OnePole lp;
  lp.set(900);
  for (int i = 0; i < b.frames(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double env = perc(t, 0.006, 1.2) * ahr(t, 0.0, seconds, 0.1);
    ph += 2 * PI * hz / RATE;
    const double s = std::sin(ph) + 0.25 * std::sin(2 * ph) * std::exp(-t * 3.0) +
                     0.12 * std::sin(3 * ph) * std::exp(-t * 12.0);
    b.at(i) = static_cast<float>(lp.run(s * env * velocity));
  }
  return b;
}

// Plucked string (Karplus-Strong) for the rush arpeggio.
inline Buffer pluck(double hz, double seconds, double brightness, std::uint64_t seed) {
  Buffer b(1, frames_of(seconds));
  Noise n(seed);
  const int period = std::max(2, static_cast<int>(std::lround(RATE / hz)));
  std::vector<double> line(period);
  OnePole shape;
  shape.set(2000 + 6000 * brightness);
  for (double& v : line) v = shape.run(n.white());
  size_t p = 0;
  const double loss = 0.5 * (0.985 + 0.014 * brightness);
  for (int i = 0; i < b.frames(); ++i) {
    const size_t q = (p + 1) % line.size();
    const double out = line[p];
    line[p] = (line[p] + line[q]) * loss;
    p = q;
    const double t = static_cast<double>(i) / RATE;
    b.at(i) = static_cast<float>(out * ahr(t, 0.001, seconds - 0.03, 0.025));
  }
  return b;
}

// Warm pad: detuned saws through a slowly opening low-pass.
inline Buffer pad(double hz, double seconds, double cutoff, std::uint64_t seed) {
  Buffer b(1, frames_of(seconds));
  Noise n(seed);
  double ph[3] = {n.range(0, 1), n.range(0, 1), n.range(0, 1)};
  const double det[3] = {0.996, 1.0, 1.005};
  Biquad lp;
  for (int i = 0; i < b.frames(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    if (i % 32 == 0) lp.set(Biquad::LOW, cutoff * (0.6 + 0.4 * std::sin(PI * t / seconds)), 0.8);
    double s = 0;
    for (int k = 0; k < 3; ++k) {
      ph[k] += hz * det[k] / RATE;
      ph[k] -= std::floor(ph[k]);
      s += 2.0 * ph[k] - 1.0;
    }
    b.at(i) =
        static_cast<float>(lp.run(s / 3.0) * ahr(t, seconds * 0.3, seconds * 0.3, seconds * 0.4));
  }
  return b;
}

// Kick drum: sine with a falling pitch and a short click.
inline Buffer kick(double velocity, double low_hz = 48.0) {
  Buffer b(1, frames_of(0.42));
  double ph = 0;
  for (int i = 0; i < b.frames(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double hz = low_hz + 90.0 * std::exp(-t * 30.0);
    ph += 2 * PI * hz / RATE;
    const double s =
        std::sin(ph) * perc(t, 0.002, 0.16) + 0.3 * std::exp(-t * 400.0) * std::sin(ph * 7);
    b.at(i) = static_cast<float>(s * velocity);
  }
  return b;
}

// Brushed snare / rim: filtered noise swish plus a short body tone.
inline Buffer brush(double velocity, std::uint64_t seed, double length = 0.22) {
  Buffer b(1, frames_of(length + 0.05));
  Noise n(seed);
  Biquad bp;
  bp.set(Biquad::BAND, 3200, 0.7);
  double ph = 0;
  for (int i = 0; i < b.frames(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    ph += 2 * PI * 190 / RATE;
    const double s = bp.run(n.white()) * perc(t, 0.006, length * 0.45) * 1.4 +
                     0.35 * std::sin(ph) * perc(t, 0.001, 0.03);
    b.at(i) = static_cast<float>(s * velocity);
  }
  return b;
}

// Hi-hat / shaker: high-passed noise with a quick decay.
inline Buffer hat(double velocity, std::uint64_t seed, double decay = 0.035) {
  Buffer b(1, frames_of(decay * 6 + 0.01));
  Noise n(seed);
  Biquad hp, pk;
  hp.set(Biquad::HIGH, 7000, 0.7);
  pk.set(Biquad::PEAK, 10000, 1.5, 5);
  for (int i = 0; i < b.frames(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    b.at(i) = static_cast<float>(pk.run(hp.run(n.white())) * perc(t, 0.0015, decay) * velocity);
  }
  return b;
}

}  // namespace clips
