// The online config: which Firebase project, its Web API key, and where the three services
// live. It is a read-only JSON asset (firebase_config.json); `vantrel --online-config FILE` or
// the VANTREL_ONLINE_CONFIG environment variable points at another file.
//
// Keys: "projectId", "apiKey", and the base addresses "identityToolkitUrl",
// "secureTokenUrl", "firestoreUrl" (each ending in "/"; the fixed paths such as
// "v1/accounts:signUp" follow). Addresses must be https://, except plain http:// to a
// loopback host or to a host listed in "localNetworkHosts" (a local-network server).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/value.hpp"

namespace online {

struct OnlineConfig {
  value::Value map = value::Value::map();  // the whole file, handed unchanged to the page
  std::string project_id, api_key;
  std::string identity_toolkit, secure_token, firestore;  // base addresses, ending in "/"
  std::vector<std::string> local_hosts;                   // plain HTTP allowed to these too
  std::string problem;  // "" when usable; otherwise why online play is off
  bool usable() const { return problem.empty(); }
};

// Parses the text of a config file. A broken or incomplete config comes back with `problem`
// set, never as a failure of the caller.
OnlineConfig parse_config(std::string_view text);
// Reads and parses the file at path ("config file not found" and the like in `problem`).
OnlineConfig load_config(const std::string& path);

// The file to use: the --online-config argument, else VANTREL_ONLINE_CONFIG, else the
// shipped asset.
std::string config_path();
// Records the --online-config argument (main.cpp).
void set_config_path(std::string path);
// The shipped assets of this folder: firebase_config.json and login.html.
std::string asset_dir();

// Whether url may be fetched: https://, or http:// to a loopback host or one of local_hosts.
bool allowed_url(std::string_view url, const std::vector<std::string>& local_hosts);

}  // namespace online
