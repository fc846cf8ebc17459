// Effect recipes. Each returns a mono buffer at RATE; main.cpp normalises and writes them.
#include "effects.hpp"

#include <cmath>

namespace clips {
namespace {

double tsec(int i) { return static_cast<double>(i) / RATE; }

// A papery noise burst through a band-pass that sweeps from `from` to `to` Hz.
void noise_sweep(Buffer& b, double at, double length, double from, double to, double q, double gain,
                 double attack, double decay, std::uint64_t seed) {
  Noise n(seed);
  Biquad bp;
  const int start = frames_of(at);
  const int len = frames_of(length);
  for (int i = 0; i < len && start + i < b.frames(); ++i) {
    const double t = tsec(i);
    if (i % 16 == 0) bp.set(Biquad::BAND, from * std::pow(to / from, t / length), q);
    // A short release at the very end, so a burst never stops on a step.
    const double tail = std::min(1.0, (len - i) / (0.003 * RATE));
    b.at(start + i) += static_cast<float>(bp.run(n.white()) * gain * perc(t, attack, decay) * tail);
  }
}

// A decaying sine with a pitch glide, for thumps and bodies.
void thump(Buffer& b, double at, double hz_from, double hz_to, double glide, double decay,
           double gain) {
  const int start = frames_of(at);
  double ph = 0;
  for (int i = 0; start + i < b.frames(); ++i) {
    const double t = tsec(i);
    if (t > decay * 9) break;
    const double hz = hz_to + (hz_from - hz_to) * std::exp(-t / glide);
    ph += 2 * PI * hz / RATE;
    b.at(start + i) += static_cast<float>(std::sin(ph) * gain * perc(t, 0.0015, decay));
  }
}

// A mallet note: fundamental plus the inharmonic partials of a bar, each decaying faster.
void mallet(Buffer& b, double at, double hz, double gain, double decay) {
  const int start = frames_of(at);
  const double ratio[3] = {1.0, 3.93, 9.4};
  const double amp[3] = {1.0, 0.28, 0.06};
  const double rate[3] = {1.0, 2.6, 6.0};
  for (int i = 0; start + i < b.frames(); ++i) {
    const double t = tsec(i);
    if (t > decay * 9) break;
    double s = 0;
    for (int k = 0; k < 3; ++k)
      s += amp[k] * std::sin(2 * PI * hz * ratio[k] * t) * perc(t, 0.0012, decay / rate[k]);
    b.at(start + i) += static_cast<float>(s * gain);
  }
}

// A bell: FM with a non-integer ratio and a bright attack that fades into a pure tone.
void bell(Buffer& b, double at, double hz, double gain, double decay) {
  const int start = frames_of(at);
  for (int i = 0; start + i < b.frames(); ++i) {
    const double t = tsec(i);
    if (t > decay * 9) break;
    // High bells get a gentler index so their sidebands stay below the Nyquist limit.
    const double index = 2.2 * std::min(1.0, 900.0 / hz) * std::exp(-t * 9.0);
    const double s = std::sin(2 * PI * hz * t + index * std::sin(2 * PI * hz * 3.5 * t)) +
                     0.3 * std::sin(2 * PI * hz * 2.0 * t) * std::exp(-t * 5.0);
    b.at(start + i) += static_cast<float>(s * gain * perc(t, 0.002, decay));
  }
}

// A brassy note: saw stack through a low-pass whose cutoff follows the envelope.
void brass(Buffer& b, double at, double hz, double length, double gain, std::uint64_t seed) {
  const int start = frames_of(at);
  Noise n(seed);
  double ph[2] = {n.range(0, 1), n.range(0, 1)};
  Biquad lp;
  for (int i = 0; start + i < b.frames(); ++i) {
    const double t = tsec(i);
    if (t > length + 0.4) break;
    const double env = ahr(t, 0.03, length, 0.35);
    const double vib = 1.0 + 0.004 * std::sin(2 * PI * 5.2 * t) * std::min(1.0, t * 3);
    if (i % 16 == 0) lp.set(Biquad::LOW, 500 + 3200 * env * (0.7 + 0.3 * std::exp(-t * 4)), 0.9);
    double s = 0;
    for (int k = 0; k < 2; ++k) {
      ph[k] += hz * vib * (k ? 1.004 : 0.998) / RATE;
      ph[k] -= std::floor(ph[k]);
      s += 2 * ph[k] - 1;
    }
    b.at(start + i) += static_cast<float>(lp.run(s * 0.5) * env * gain);
  }
}

}  // namespace

Buffer flick(int variant) {
  // A card snapping off the thumb: a crisp high transient and a short falling "fwip".
  const double centre[3] = {5200, 4400, 6000};
  const double len[3] = {0.060, 0.072, 0.052};
  Buffer b(1, frames_of(0.11));
  const std::uint64_t seed = 11 + variant * 7;
  noise_sweep(b, 0.0, 0.004, 9000, 7000, 0.7, 0.9, 0.0003, 0.0012, seed);
  noise_sweep(b, 0.001, len[variant], centre[variant], centre[variant] * 0.42, 1.3, 1.6, 0.004,
              len[variant] * 0.3, seed + 1);
  noise_sweep(b, 0.0, len[variant], 1800, 1100, 0.9, 0.35, 0.002, 0.012, seed + 2);
  return b;
}

Buffer land(int variant) {
  // A card slapping onto the felt: papery slap, a small woody knock, a soft low body.
  const double knock[3] = {720, 640, 810};
  const double body[3] = {170, 150, 190};
  Buffer b(1, frames_of(0.14));
  const std::uint64_t seed = 31 + variant * 5;
  noise_sweep(b, 0.0, 0.09, 2300, 1000, 0.7, 1.4, 0.0008, 0.014, seed);
  noise_sweep(b, 0.0, 0.06, knock[variant], knock[variant], 6.0, 1.2, 0.0005, 0.02, seed + 1);
  thump(b, 0.0, body[variant] * 1.4, body[variant], 0.01, 0.028, 0.45);
  OnePole lp;
  lp.set(7000);
  for (float& s : b.data) s = static_cast<float>(lp.run(s));
  return b;
}

Buffer shuffle() {
  // A riffle shuffle: card edges ticking past each other faster, then the bridge cascading
  // down and the deck settling with a soft knock. Kept warm with a gentle top cut.
  Buffer b(1, frames_of(1.05));
  Noise n(77);
  double t = 0.02;
  int k = 0;
  while (t < 0.72) {
    const double prog = t / 0.72;
    const double rate = 28 + 70 * std::sin(PI * std::min(1.0, prog * 1.1));
    const double c = n.range(2200, 4200);
    noise_sweep(b, t, 0.02, c, c * 0.8, 2.2, n.range(0.6, 1.0) * (0.55 + 0.45 * prog), 0.0006,
                0.0035, 1000 + k);
    t += 1.0 / rate * n.range(0.7, 1.3);
    ++k;
  }
  // The continuous rustle under the riffle.
  noise_sweep(b, 0.0, 0.74, 1500, 2600, 0.5, 0.22, 0.25, 0.5, 5);
  // Bridge: a short cascade whoosh, then the squared-up deck.
  noise_sweep(b, 0.70, 0.22, 3200, 1200, 0.8, 0.6, 0.05, 0.06, 6);
  noise_sweep(b, 0.88, 0.08, 1900, 1200, 0.7, 1.0, 0.0008, 0.016, 7);
  thump(b, 0.88, 200, 130, 0.01, 0.03, 0.55);
  OnePole lp;
  lp.set(6500);
  for (float& s : b.data) s = static_cast<float>(lp.run(s));
  return b;
}

Buffer fan() {
  // Cards spread into a fan: a quick rising run of tiny flicks over a soft slide.
  Buffer b(1, frames_of(0.45));
  for (int i = 0; i < 7; ++i) {
    const double at = 0.012 + i * 0.038;
    const double c = 2600 + i * 320;
    noise_sweep(b, at, 0.03, c, c * 0.7, 1.6, 0.7 + 0.05 * i, 0.001, 0.007, 200 + i);
  }
  noise_sweep(b, 0.0, 0.34, 1200, 3000, 0.6, 0.28, 0.08, 0.12, 9);
  return b;
}

Buffer swish() {
  // An airy whoosh: band-passed noise sweeping up and back down, swelling and fading.
  Buffer b(1, frames_of(0.34));
  Noise n(13);
  Biquad bp, bp2;
  for (int i = 0; i < b.frames(); ++i) {
    const double t = tsec(i);
    const double x = t / 0.32;
    if (i % 16 == 0) {
      const double c = 700 + 2600 * std::sin(PI * std::min(1.0, x * 0.8));
      bp.set(Biquad::BAND, c, 1.4);
      bp2.set(Biquad::BAND, c * 1.9, 2.0);
    }
    const double w = n.white();
    b.at(i) = static_cast<float>((bp.run(w) + 0.4 * bp2.run(w)) * ahr(t, 0.12, 0.02, 0.18));
  }
  return b;
}

Buffer burn() {
  // The pile goes up: a rising ignition whoosh into a deep whump, a fire roar and crackle
  // that die away, and a bright glint on top.
  Buffer b(1, frames_of(1.5));
  Noise n(99);
  // Ignition: noise sweeping up, swelling into the hit at 0.16 s.
  {
    Biquad bp;
    for (int i = 0; i < frames_of(0.2); ++i) {
      const double t = tsec(i);
      if (i % 16 == 0) bp.set(Biquad::BAND, 300 * std::pow(15.0, t / 0.2), 1.1);
      b.at(i) += static_cast<float>(bp.run(n.white()) * std::pow(t / 0.2, 2.0) * 0.9);
    }
  }
  const double hit = 0.16;
  thump(b, hit, 110, 42, 0.05, 0.26, 1.0);
  thump(b, hit, 230, 90, 0.03, 0.08, 0.35);
  // Roar: low-passed noise, slowly wavering.
  {
    Biquad lp;
    const int start = frames_of(hit);
    for (int i = 0; start + i < b.frames(); ++i) {
      const double t = tsec(i);
      if (i % 32 == 0)
        lp.set(Biquad::LOW, 500 + 900 * std::exp(-t * 3) + 120 * std::sin(t * 23), 0.9);
      b.at(start + i) += static_cast<float>(lp.run(n.white()) * perc(t, 0.01, 0.32) * 1.1);
    }
  }
  // Crackle: sparse pops, thinning out.
  double t = hit + 0.02;
  int k = 0;
  while (t < 1.3) {
    const double density = 55 * std::exp(-(t - hit) * 2.4) + 6;
    const double c = n.range(1500, 6000);
    noise_sweep(b, t, 0.012, c, c, 3.0, n.range(0.25, 0.7) * std::exp(-(t - hit) * 1.5), 0.0002,
                0.0016, 500 + k);
    t += n.range(0.3, 1.7) / density;
    ++k;
  }
  bell(b, hit + 0.01, 1568, 0.18, 0.35);
  bell(b, hit + 0.05, 2349, 0.10, 0.28);
  return b;
}

Buffer tick() {
  // A wooden clock tick: a ringing high knock with a hard edge.
  Buffer b(1, frames_of(0.06));
  noise_sweep(b, 0.0, 0.05, 1900, 1900, 9.0, 2.0, 0.0003, 0.012, 3);
  noise_sweep(b, 0.0, 0.004, 6000, 6000, 0.8, 0.5, 0.0002, 0.0008, 4);
  for (int i = 0; i < b.frames(); ++i) {
    const double t = tsec(i);
    b.at(i) += static_cast<float>(0.35 * std::sin(2 * PI * 3150 * t) * perc(t, 0.0004, 0.008));
  }
  return b;
}

Buffer jump() {
  // An inviting two-note chime: "your chance".
  Buffer b(1, frames_of(0.6));
  bell(b, 0.0, 1318.5, 0.8, 0.14);
  bell(b, 0.085, 1975.5, 0.9, 0.18);
  return b;
}

Buffer reset() {
  // A 2 resets the pile: a quick upward sweep that lands on a clear ring.
  Buffer b(1, frames_of(0.62));
  double ph = 0;
  for (int i = 0; i < frames_of(0.16); ++i) {
    const double t = tsec(i);
    const double hz = 420 * std::pow(2.5, t / 0.16);
    ph += 2 * PI * hz / RATE;
    b.at(i) +=
        static_cast<float>((std::sin(ph) + 0.3 * std::sin(2 * ph)) * ahr(t, 0.1, 0.02, 0.04) * 0.5);
  }
  noise_sweep(b, 0.0, 0.16, 800, 3500, 1.2, 0.3, 0.12, 0.04, 21);
  bell(b, 0.15, 1050, 0.8, 0.16);
  mallet(b, 0.15, 525, 0.35, 0.2);
  return b;
}

Buffer ghost() {
  // A 3 is see-through: a breathy, wavering, slightly falling "oooh".
  Buffer b(1, frames_of(0.75));
  Noise n(8);
  double ph[3] = {0, 0.3, 0.6};
  const double det[3] = {0.994, 1.0, 1.007};
  Biquad breath;
  breath.set(Biquad::BAND, 1800, 2.0);
  for (int i = 0; i < b.frames(); ++i) {
    const double t = tsec(i);
    const double env = ahr(t, 0.09, 0.15, 0.45);
    const double hz = 760 * (1.0 - 0.06 * t) * (1.0 + 0.012 * std::sin(2 * PI * 6.0 * t));
    double s = 0;
    for (int k = 0; k < 3; ++k) {
      ph[k] += 2 * PI * hz * det[k] / RATE;
      s += std::sin(ph[k]) + 0.15 * std::sin(2 * ph[k]);
    }
    b.at(i) = static_cast<float>((s / 3.0 + 0.25 * breath.run(n.white())) * env);
  }
  return b;
}

Buffer low() {
  // A 7 asks for lower: two soft mallet notes stepping down.
  Buffer b(1, frames_of(0.6));
  mallet(b, 0.0, 392.0, 0.8, 0.16);
  mallet(b, 0.11, 293.7, 1.0, 0.22);
  return b;
}

Buffer skip() {
  // An 8 skips a seat: two light hops upward with a little air between them.
  Buffer b(1, frames_of(0.42));
  mallet(b, 0.0, 523.3, 0.8, 0.09);
  mallet(b, 0.075, 784.0, 0.9, 0.13);
  noise_sweep(b, 0.0, 0.14, 1500, 4200, 1.5, 0.2, 0.05, 0.03, 17);
  return b;
}

Buffer heart() {
  // A heartbeat: "lub-dub", low but with enough upper body to carry on small speakers.
  Buffer b(1, frames_of(0.6));
  thump(b, 0.0, 78, 52, 0.03, 0.06, 1.0);
  thump(b, 0.0, 150, 110, 0.02, 0.035, 0.35);
  thump(b, 0.19, 90, 60, 0.03, 0.05, 0.8);
  thump(b, 0.19, 170, 125, 0.02, 0.03, 0.3);
  OnePole lp;
  lp.set(1200);
  for (float& s : b.data) s = static_cast<float>(lp.run(s));
  return b;
}

Buffer safe() {
  // A seat is out of cards: a bright major arpeggio on mallets and bells.
  Buffer b(1, frames_of(1.1));
  const double notes[4] = {523.3, 659.3, 784.0, 1046.5};
  for (int i = 0; i < 4; ++i) {
    mallet(b, i * 0.07, notes[i], 0.5, 0.3);
    bell(b, i * 0.07, notes[i] * 2, 0.12, 0.22);
  }
  return b;
}

Buffer deny() {
  // Not allowed: a soft, muffled two-step downward "bup-bup".
  Buffer b(1, frames_of(0.26));
  Biquad lp;
  lp.set(Biquad::LOW, 1100, 0.8);
  const double hz[2] = {311.1, 233.1};
  for (int i = 0; i < b.frames(); ++i) {
    const double t = tsec(i);
    double s = 0;
    for (int k = 0; k < 2; ++k) {
      const double tt = t - k * 0.085;
      if (tt < 0) continue;
      const double sq = std::tanh(3.0 * std::sin(2 * PI * hz[k] * tt));
      s += sq * ahr(tt, 0.006, 0.04, 0.04);
    }
    b.at(i) = static_cast<float>(lp.run(s) * 0.8);
  }
  return b;
}

Buffer victory() {
  // A short fanfare: a rising pickup into a held major chord, with a sparkle on top.
  Buffer b(1, frames_of(2.0));
  brass(b, 0.0, 392.0, 0.08, 0.45, 1);
  brass(b, 0.11, 523.3, 0.08, 0.5, 2);
  brass(b, 0.22, 659.3, 0.08, 0.55, 3);
  const double chord[4] = {523.3, 659.3, 784.0, 1046.5};
  for (int i = 0; i < 4; ++i) brass(b, 0.33, chord[i], 0.95, 0.32, 10 + i);
  thump(b, 0.33, 120, 60, 0.03, 0.2, 0.6);
  for (int i = 0; i < 5; ++i) bell(b, 0.36 + i * 0.06, 2093.0 * std::pow(1.122, i), 0.08, 0.25);
  return b;
}

Buffer loss() {
  // A gentle let-down: a soft descending line settling on a minor chord.
  Buffer b(1, frames_of(1.9));
  const double line[3] = {440.0, 392.0, 329.6};
  for (int i = 0; i < 3; ++i) {
    Buffer n = epiano(line[i], 0.22, 0.7);
    mix_into(b, n, frames_of(i * 0.2), 0.6);
  }
  const double chord[3] = {220.0, 261.6, 329.6};
  for (double hz : chord) mix_into(b, epiano(hz, 0.9, 0.55), frames_of(0.62), 0.45);
  return b;
}

Buffer applause() {
  // A small happy crowd: many independent clappers, each with its own hand sound, tempo and
  // place in the stereo field, swelling in and thinning out, in a touch of room.
  const double length = 3.4;
  Buffer b(2, frames_of(length));
  Noise n(2024);
  for (int c = 0; c < 28; ++c) {
    const double centre = n.range(900, 2600);
    const double q = n.range(1.2, 2.6);
    const double period = n.range(0.16, 0.26);
    const double pan = n.range(-0.85, 0.85);
    const double loud = n.range(0.4, 1.0);
    const double stop = n.range(1.7, 3.0);
    double t = n.range(0.0, 0.25);
    int k = 0;
    while (t < stop) {
      Buffer clap(1, frames_of(0.05));
      const double fade = std::min(1.0, t / 0.25) * std::min(1.0, (stop - t) / 0.5);
      noise_sweep(clap, 0.0, 0.05, centre, centre * 0.9, q, loud * fade * n.range(0.7, 1.0), 0.0008,
                  n.range(0.006, 0.011), c * 1000 + k);
      mix_into(b, clap, frames_of(t), 1.0, pan);
      t += period * n.range(0.85, 1.15);
      ++k;
    }
  }
  Reverb room(0.7, 0.4);
  for (int i = 0; i < b.frames(); ++i) {
    float l, r;
    room.run(b.at(i, 0), b.at(i, 1), l, r);
    b.at(i, 0) += l * 0.5f;
    b.at(i, 1) += r * 0.5f;
  }
  return b;
}

}  // namespace clips
