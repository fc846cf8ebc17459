// The two music loops, rendered circularly: every note that runs past the loop's end wraps to
// its start, and the reverb is run over several passes of the loop, so the last frame flows
// into the first exactly as any two neighbouring frames do.
#include "music.hpp"

#include <cmath>

namespace clips {
namespace {

constexpr int BEAT = RATE * 60 / static_cast<int>(BPM);

int at_beat(int bar, double beat) { return static_cast<int>(std::lround((bar * 4 + beat) * BEAT)); }
double beats(double n) { return n * 60.0 / BPM; }

struct Chord {
  int root;      // bass note (MIDI)
  int notes[4];  // upper voicing (MIDI), 0 = unused
  int fifth;     // bass fifth
};

// A warm minor ii-V-I with a turnaround: Dm9, G13, Cmaj9, Am9, Dm9, G7, Bbmaj9, A7b9.
const Chord CHORDS[BARS] = {
    {38, {65, 69, 72, 76}, 45}, {43, {65, 71, 76, 0}, 50},  {36, {64, 67, 71, 74}, 43},
    {45, {60, 64, 67, 71}, 52}, {38, {65, 69, 72, 76}, 45}, {43, {65, 71, 74, 0}, 50},
    {46, {62, 65, 69, 72}, 53}, {45, {61, 67, 70, 76}, 52},
};

// Vibraphone-like note: sine with a soft fourth partial and a slow tremolo.
Buffer vibes(double hz, double seconds, double velocity) {
  Buffer b(1, frames_of(seconds + 0.8));
  for (int i = 0; i < b.frames(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double env = perc(t, 0.003, 0.9) * ahr(t, 0, seconds, 0.7);
    const double trem = 1.0 - 0.18 * (0.5 - 0.5 * std::cos(2 * PI * 5.5 * t));
    const double s =
        std::sin(2 * PI * hz * t) + 0.18 * std::sin(2 * PI * hz * 4.0 * t) * std::exp(-t * 8);
    b.at(i) = static_cast<float>(s * env * trem * velocity);
  }
  return b;
}

// Adds a wet reverb to a periodic stereo loop; the reverb sees three passes of the loop and
// the wet signal of the last pass is kept, so the tail is periodic too.
void add_reverb(Buffer& loop, double wet, double room, double damp) {
  Reverb rv(room, damp);
  Buffer out(2, loop.frames());
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < loop.frames(); ++i) {
      float l, r;
      rv.run(loop.at(i, 0), loop.at(i, 1), l, r);
      if (pass == 2) {
        out.at(i, 0) = l;
        out.at(i, 1) = r;
      }
    }
  }
  for (size_t i = 0; i < loop.data.size(); ++i)
    loop.data[i] += static_cast<float>(out.data[i] * wet);
}

// A gentle master: low-pass on top, run over two passes so the filter state wraps too.
void master_tone(Buffer& loop, double hz) {
  for (int c = 0; c < 2; ++c) {
    Biquad lp;
    lp.set(Biquad::LOW, hz, 0.707);
    std::vector<float> out(loop.frames());
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < loop.frames(); ++i) {
        const float y = static_cast<float>(lp.run(loop.at(i, c)));
        if (pass == 1) out[i] = y;
      }
    for (int i = 0; i < loop.frames(); ++i) loop.at(i, c) = out[i];
  }
}

// A loop's offset is removed by its mean, which keeps it periodic (a filter would not).
void remove_mean(Buffer& loop) {
  for (int c = 0; c < loop.channels; ++c) {
    double sum = 0;
    for (int i = 0; i < loop.frames(); ++i) sum += loop.at(i, c);
    const float mean = static_cast<float>(sum / loop.frames());
    for (int i = 0; i < loop.frames(); ++i) loop.at(i, c) -= mean;
  }
}

void place(Buffer& loop, const Buffer& note, int at, double gain, double pan) {
  mix_into(loop, note, at, gain, pan, true);
}

}  // namespace

Buffer club_loop() {
  Buffer loop(2, LOOP_FRAMES);
  Noise human(4242);  // small timing and level variations so it breathes
  for (int bar = 0; bar < BARS; ++bar) {
    const Chord& ch = CHORDS[bar];
    const Chord& next = CHORDS[(bar + 1) % BARS];
    // Pad underneath the whole bar.
    for (int n : ch.notes)
      if (n)
        place(loop, pad(midi_hz(n - 12), beats(4.2), 1100, bar * 10 + n), at_beat(bar, -0.1), 0.05,
              0.0);
    // Electric piano comping, lightly strummed.
    const double hits[3][3] = {{0.0, 1.45, 0.62}, {1.5, 0.35, 0.36}, {2.5, 1.3, 0.48}};
    for (int h = 0; h < 3; ++h) {
      if (h == 1 && bar % 2 == 0) continue;
      int k = 0;
      for (int n : ch.notes) {
        if (!n) continue;
        const int at =
            at_beat(bar, hits[h][0]) + k * frames_of(0.009) + frames_of(human.range(0, 0.01));
        const double vel = hits[h][2] * human.range(0.85, 1.0);
        place(loop, epiano(midi_hz(n), beats(hits[h][1]), vel), at, 0.16, -0.25 + 0.17 * k);
        ++k;
      }
    }
    // Bass: root, a pushed repeat, the fifth, then a step into the next bar's root.
    const int approach = next.root + ((bar % 2) ? 1 : -1);
    const double line[4][3] = {{0.0, 1.3, ch.root * 1.0},
                               {1.5, 0.35, ch.root * 1.0},
                               {2.0, 0.9, ch.fifth * 1.0},
                               {3.0, 0.85, approach * 1.0}};
    for (const auto& n : line)
      place(loop, bass(midi_hz(n[2]), beats(n[1]), 0.9), at_beat(bar, n[0]), 0.42, 0.0);
    // Drums: soft kick, brushed backbeat, shaker on the eighths with a lighter sixteenth grain.
    place(loop, kick(0.9), at_beat(bar, 0.0), 0.5, 0.0);
    place(loop, kick(0.55), at_beat(bar, 2.5), 0.5, 0.0);
    if (bar % 4 == 3) place(loop, kick(0.45), at_beat(bar, 3.5), 0.5, 0.0);
    place(loop, brush(0.8, bar * 2 + 1), at_beat(bar, 1.0), 0.3, 0.1);
    place(loop, brush(0.85, bar * 2 + 2), at_beat(bar, 3.0), 0.3, 0.1);
    for (int s = 0; s < 16; ++s) {
      const double vel = (s % 4 == 2) ? 0.55 : (s % 2 == 0 ? 0.32 : 0.16);
      place(loop, hat(vel * human.range(0.8, 1.0), bar * 100 + s, 0.03), at_beat(bar, s * 0.25),
            0.16, 0.35);
    }
  }
  // A short vibes phrase answering itself every four bars.
  const double phrase_a[4][2] = {{2.0, 76}, {2.5, 74}, {3.0, 72}, {3.5, 69}};
  const double phrase_b[4][2] = {{2.0, 69}, {2.5, 73}, {3.0, 76}, {3.5, 79}};
  for (const auto& n : phrase_a)
    place(loop, vibes(midi_hz(n[1]), beats(0.45), 0.5), at_beat(3, n[0]), 0.14, 0.3);
  for (const auto& n : phrase_b)
    place(loop, vibes(midi_hz(n[1]), beats(0.45), 0.5), at_beat(7, n[0]), 0.14, 0.3);
  add_reverb(loop, 0.55, 0.84, 0.35);
  master_tone(loop, 11000);
  remove_mean(loop);
  return loop;
}

Buffer rush_loop() {
  Buffer loop(2, LOOP_FRAMES);
  Noise human(777);
  for (int bar = 0; bar < BARS; ++bar) {
    const Chord& ch = CHORDS[bar];
    // Driving sixteenth bass pulse, accented on the beat, the octave ghosted between.
    for (int s = 0; s < 16; ++s) {
      const int note = ch.root + ((s % 4 == 2) ? 12 : 0);
      const double vel = (s % 4 == 0) ? 1.0 : 0.6;
      place(loop, pluck(midi_hz(note), beats(0.24), 0.25, bar * 16 + s), at_beat(bar, s * 0.25),
            0.5 * vel, 0.0);
    }
    // Sixteenth arpeggio over the chord tones, up then down, alternating sides.
    int tones[4];
    int nt = 0;
    for (int n : ch.notes)
      if (n) tones[nt++] = n;
    const int order[8] = {0, 1, 2, 3, 2, 1, 0, 1};
    for (int s = 0; s < 16; ++s) {
      int idx = order[s % 8] % nt;
      const int note = tones[idx] + (s >= 8 ? 12 : 0);
      place(loop, pluck(midi_hz(note), beats(0.22), 0.6, 5000 + bar * 16 + s),
            at_beat(bar, s * 0.25), 0.14 * human.range(0.85, 1.0), (s % 2) ? 0.45 : -0.45);
    }
    // Tremolo strings on the top of the chord: the tension.
    for (int k = 0; k < nt; k += 2) {
      Buffer p = pad(midi_hz(tones[k] + 12), beats(4.1), 2600, 900 + bar * 4 + k);
      for (int i = 0; i < p.frames(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        p.at(i) *= static_cast<float>(0.6 + 0.4 * std::sin(2 * PI * (BPM / 60.0 * 4) * t));
      }
      place(loop, p, at_beat(bar, -0.05), 0.06, k == 0 ? -0.6 : 0.6);
    }
    // Four on the floor, tight hats, an open hat on every off-beat.
    for (int q = 0; q < 4; ++q) place(loop, kick(0.8, 52), at_beat(bar, q), 0.3, 0.0);
    for (int s = 0; s < 16; ++s) {
      const bool open = (s % 4 == 2);
      const double vel = open ? 0.5 : ((s % 2) ? 0.3 : 0.42);
      place(loop, hat(vel, 3000 + bar * 16 + s, open ? 0.09 : 0.018), at_beat(bar, s * 0.25), 0.2,
            -0.3);
    }
    // A tom fill leads back into every fourth bar.
    if (bar % 4 == 3)
      for (int s = 0; s < 4; ++s)
        place(loop, kick(0.6, 95.0 - s * 12), at_beat(bar, 3.0 + s * 0.25), 0.3, 0.4 - 0.25 * s);
  }
  add_reverb(loop, 0.3, 0.78, 0.4);
  master_tone(loop, 12500);
  remove_mean(loop);
  return loop;
}

}  // namespace clips
