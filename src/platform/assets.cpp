/*
 * Locates the read-only data folder from the program's own position and reports which required
 * files are absent. The executable's folder yields an ordered list of candidate roots, and the
 * first one holding an assets folder wins. That result is computed once and shared by the path
 * helpers and by the startup-style check, which turns absent files into a single line of advice.
 */
#include "platform/assets.hpp"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "platform/text.hpp"

// Set by the build: the data folder relative to the installed program's folder, and the
// configured install location, used only when the program cannot tell where it is.
#ifndef VANTREL_DATA_FROM_BIN
#define VANTREL_DATA_FROM_BIN "../share/vantrel"
#endif
#ifndef VANTREL_INSTALL_DATA_DIR
#define VANTREL_INSTALL_DATA_DIR "/usr/local/share/vantrel"
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// The build's list of data files (cmake: vantrel_asset).
constexpr std::string_view REQUIRED[] = {
#include "platform/asset_list.inc"
};

// A message names this many missing files, then counts the rest.
constexpr std::size_t NAMED = 4;

// Works on the text alone, so symbolic links are not resolved. "/opt/x/bin/.." normalises to
// "/opt/x/", and the loop then drops the slash; a bare "/" is kept.
std::string normal(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string exe_dir() {
  std::string dir;
  // SDL allocates this string, so it is copied and then released with SDL_free; null leaves the
  // result empty, which selects the fixed install folder.
  if (char* base = SDL_GetBasePath()) {
    dir = base;
    SDL_free(base);
  }
  return dir;
}

}  // namespace

DataRoot data_root_for(const std::string& exe_dir) {
  std::vector<DataRoot> candidates;
  if (!exe_dir.empty() && fs::path(exe_dir).is_absolute()) {
    const fs::path bin(exe_dir);
    candidates.push_back({normal(bin / VANTREL_DATA_FROM_BIN), true});
    candidates.push_back({normal(bin / ".."), false});
  } else {
    candidates.push_back({VANTREL_INSTALL_DATA_DIR, true});
  }
  std::vector<std::string> searched;
  for (const DataRoot& c : candidates) searched.push_back(c.dir);
  for (DataRoot& c : candidates) {
    std::error_code ec;
    // The error_code overload makes an unreadable or absent path count as no match instead of
    // throwing.
    if (fs::is_directory(fs::path(c.dir) / "assets", ec)) {
      c.found = true;
      c.searched = searched;
      return c;
    }
  }
  // With no match the first candidate is returned with found still false, so dir is usable for
  // building paths but nothing there is confirmed.
  DataRoot none = candidates.front();
  none.searched = searched;
  return none;
}

const DataRoot& data_root() {
  static const DataRoot root = data_root_for(exe_dir());
  return root;
}

std::string data_path(std::string_view relative) {
  return data_root().dir + "/" + std::string(relative);
}

std::string asset_dir() { return data_path("assets"); }

std::span<const std::string_view> required_assets() { return REQUIRED; }

std::vector<std::string> missing_assets(const DataRoot& root) {
  std::vector<std::string> out;
  for (std::string_view name : REQUIRED) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(root.dir) / name, ec)) out.emplace_back(name);
  }
  return out;
}

std::string missing_assets_message(const DataRoot& root, const std::vector<std::string>& missing) {
  if (missing.empty()) return "";
  std::string names;
  for (std::size_t i = 0; i < missing.size() && i < NAMED; ++i)
    names += (i ? ", " : "") + missing[i];
  // With six missing files, four are named and "and 2 more" follows.
  if (missing.size() > NAMED) names += " and " + std::to_string(missing.size() - NAMED) + " more";
  // Tested before installed, because a failed search returns the first candidate, whose installed
  // flag is true even in a source tree.
  if (!root.found) {
    std::string places;
    for (std::size_t i = 0; i < root.searched.size(); ++i)
      places += (i ? " or " : "") + root.searched[i];
    return "game data not found (no assets folder in " + places + ", so " + names +
           " cannot be read); reinstall the game, or in a source tree run scripts/setup, then "
           "scripts/build";
  }
  if (root.installed)
    return "game data missing in " + root.dir + ": " + names + "; reinstall the game";
  return "game data missing in the build tree " + root.dir + ": " + names +
         "; run scripts/setup, then scripts/build";
}

std::string missing_assets_message() {
  return missing_assets_message(data_root(), missing_assets(data_root()));
}

}  // namespace platform
