// A real screen object for a scene: in-memory files, a fixed random source and clock, and a
// window the size of the scene's board, so every scene renders the same on every run.
#pragma once

#include <cstdint>
#include <memory>

#include "game_session/seed_source.hpp"
#include "persistence/files.hpp"
#include "presentation/main.hpp"
#include "shot/shot.hpp"

namespace shot {

// `net`: the online client the screen runs on; none gives the offline one.
inline std::unique_ptr<presentation::Main> make_screen(
    platform::Canvas& canvas, const Frame& f, bool hebrew, std::uint32_t seed,
    std::unique_ptr<online::Client> net = nullptr) {
  auto s = std::make_unique<presentation::Main>(&canvas);
  presentation::Services sv;
  sv.prefix = "/shot/";
  sv.files = std::make_shared<persistence::MemoryFiles>();
  sv.seeds = std::make_shared<game_session::FixedSeedSource>(seed);
  const int pw = static_cast<int>(f.width * f.scale + 0.5f);
  const int ph = static_cast<int>(f.height * f.scale + 0.5f);
  sv.window = [pw, ph] { return presentation::WindowMetrics{pw, ph, false, {}}; };
  sv.net = std::move(net);
  s->start(std::move(sv));
  s->kit.lang.hebrew = hebrew;
  return s;
}

}  // namespace shot
