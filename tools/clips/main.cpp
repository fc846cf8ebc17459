// Writes every sound clip of the game into one folder: `clips OUT_DIR`.
// Effects become 16-bit mono WAV files; the applause and the two music loops OGG Vorbis.
// Exit status 0 only when every file was written.
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "effects.hpp"
#include "music.hpp"

namespace clips {
namespace {

// Peak level of every written clip: headroom keeps the 16-bit and the lossy encodings clear
// of full scale.
constexpr double EFFECT_PEAK_DB = -1.0;
constexpr double OGG_PEAK_DB = -1.5;

// Low byte first whatever the host's byte order, as WAV requires: 0x1234 is stored as 34 12. Bits
// above the sixteenth are dropped.
void put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void put32(std::vector<unsigned char>& out, unsigned v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Writes to a temporary name beside the target and renames it at the end, so a failed write leaves
// whatever stood at path untouched.
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes the last buffered bytes, so a full disk may show only here. It runs even after
  // a short write, because the handle must be released before the rename or remove.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool write_wav(const std::string& path, const Buffer& b) {
  std::vector<unsigned char> out;
  const unsigned data_bytes = static_cast<unsigned>(b.data.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts what follows its own eight bytes: 4 for WAVE, 24 for the fmt chunk and 8
  // for the data chunk's header, then the samples.
  put32(out, 36 + data_bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, static_cast<unsigned>(b.channels));
  put32(out, RATE);
  // Bytes per second, 48000 * 1 * 2 = 96000 for mono; the next field is the size of one frame.
  put32(out, static_cast<unsigned>(RATE * b.channels * 2));
  put16(out, static_cast<unsigned>(b.channels * 2));
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, data_bytes);
  // The fixed seed makes the dither, and so the file, repeat exactly from run to run.
  Noise dither(5);
  for (float s : b.data) {
    // Triangular dither of one step keeps quiet tails free of quantisation buzz.
    const double d = (dither.white() + dither.white()) * 0.5;
    // Clamped after the dither is added: s = 1.0 with d = 0.6 would round to 32768, which does not
    // fit in 16 bits.
    const long v = std::lround(std::clamp(s * 32767.0 + d, -32767.0, 32767.0));
    put16(out, static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
  }
  return write_file(path, out);
}

bool write_ogg(const std::string& path, const Buffer& b, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, b.channels, RATE, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "vantrel clips");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5647);  // fixed serial: the same input writes the same bytes

  std::vector<unsigned char> out;
  ogg_page og;
  ogg_packet op;
  auto append_page = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  {
    ogg_packet h, hc, hcode;
    // The three header packets must come before any audio, and flushing them at once makes the
    // audio start on a fresh page, as Ogg Vorbis requires.
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    while (ogg_stream_flush(&os, &og) != 0) append_page();
  }
  const int frames = b.frames();
  const int chunk = 4096;
  for (int pos = 0; pos <= frames; pos += chunk) {
    const int n = std::min(chunk, frames - pos);
    if (n > 0) {
      // The encoder takes one float array per channel, so the interleaved frames are split up
      // here.
      float** buf = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < b.channels; ++c) buf[c][i] = b.at(pos + i, c);
      vorbis_analysis_wrote(&vd, n);
    } else {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    }
    // One write may complete several blocks or none, so each stage is drained in turn: blocks to
    // packets, packets to pages. Pageout yields a page only once enough data has gathered.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) append_page();
      }
    }
    if (n <= 0) break;
  }
  while (ogg_stream_flush(&os, &og) != 0) append_page();
  // Cleared in the reverse order of setup; vi goes last because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return write_file(path, out);
}

// The name is both the file's stem and what main uses to recognise the loops. Rendering waits
// until make is called, so only one clip's samples are held at a time.
struct Job {
  std::string name;
  std::function<Buffer()> make;
  bool ogg;
};

}  // namespace
}  // namespace clips

int main(int argc, char** argv) {
  using namespace clips;
  const char* usage = "usage: clips OUT_DIR\nSynthesises the game's sound clips into OUT_DIR.\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  // Anything starting with a dash counts as a bad option, so a folder named -x has to be given as
  // ./-x.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(usage, stderr);
    return 2;
  }
  // The folder must already exist; nothing here creates it, and each write would fail.
  const std::string dir = std::string(argv[1]) + "/";
  std::vector<Job> jobs = {
      {"shuffle", shuffle, false},  {"fan", fan, false},         {"swish", swish, false},
      {"burn", burn, false},        {"tick", tick, false},       {"jump", jump, false},
      {"reset", reset, false},      {"ghost", ghost, false},     {"low", low, false},
      {"skip", skip, false},        {"heart", heart, false},     {"safe", safe, false},
      {"deny", deny, false},        {"victory", victory, false}, {"loss", loss, false},
      {"applause", applause, true}, {"club", club_loop, true},   {"rush", rush_loop, true},
  };
  for (int v = 0; v < 3; ++v) {
    // v is captured by value because the jobs run after this loop has ended. Names count from one,
    // so flick(0) becomes flick1.
    jobs.push_back({"flick" + std::to_string(v + 1), [v] { return flick(v); }, false});
    jobs.push_back({"land" + std::to_string(v + 1), [v] { return land(v); }, false});
  }
  int failures = 0;
  for (const Job& job : jobs) {
    Buffer b = job.make();
    // The loops skip the filter and the fades, which would break the join between their last and
    // first frames; music.cpp has already removed their mean.
    const bool loop = job.name == "club" || job.name == "rush";
    if (!loop) {
      // The filter goes first, since its output need not end at zero; the fades then cover 24
      // frames at the start and 480 at the end.
      dc_block(b);
      edge_fades(b, 0.0005, 0.01);
    }
    // Comes last because the filter and the fades both change the peak.
    normalise(b, job.ogg ? OGG_PEAK_DB : EFFECT_PEAK_DB);
    const std::string path = dir + job.name + (job.ogg ? ".ogg" : ".wav");
    const bool ok = job.ogg ? write_ogg(path, b, loop ? 0.5f : 0.4f) : write_wav(path, b);
    // A failed clip is reported and counted, and the remaining ones are still written.
    if (!ok) {
      std::fprintf(stderr, "clips: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
