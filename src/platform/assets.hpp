// Where the program's read-only data files are found.
//
// The data keep one layout under a data root: assets/ (shader, fonts, title picture),
// audio/clips/, and whatever joins them. The build tree is itself a data root (its programs
// sit one folder down, in src/, tests/, tools/); an installed copy keeps the same layout
// under <prefix>/share/vantrel, found from <prefix>/bin. Both are found from the program's
// own location, never from the working folder, so the game starts the same from anywhere.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DataRoot {
  std::string dir;         // absolute, without a trailing '/'
  bool installed = false;  // <prefix>/share/vantrel rather than a build tree
  bool found = false;      // false: no place holds the data; dir is then the first looked at
  std::vector<std::string> searched;  // where the data were looked for, in order
};

// The data root of the running program, looked up once.
const DataRoot& data_root();
// The data root for a program at exe_dir (absolute): <exe_dir>/<bin-to-data>, else
// <exe_dir>/.., whichever holds an assets folder.
DataRoot data_root_for(const std::string& exe_dir);

// dir/relative for a path in the data layout ("assets/table", "audio/clips").
std::string data_path(std::string_view relative);

// Every data file the program needs, by its path in the layout; the build keeps the list.
std::span<const std::string_view> required_assets();

// The required files missing under root, in the list's order.
std::vector<std::string> missing_assets(const DataRoot& root);
// "" when every required file is under the running program's data root; otherwise one line
// naming what is missing, where, and how to get it.
std::string missing_assets_message();
std::string missing_assets_message(const DataRoot& root, const std::vector<std::string>& missing);

}  // namespace platform
