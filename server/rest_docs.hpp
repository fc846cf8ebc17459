// The match server's documents through Firestore REST: Google's Firestore with a bearer token
// from --token-command, or another vantrel-server (--no-match) with its admin credential.
#pragma once

#include <memory>
#include <string>

#include "server/match.hpp"

namespace server {

// url: "http://host:port" or "https://host:port" (an optional path prefix is kept).
// token_command: a shell command whose first output line is the bearer credential; it is
// run again when a call is answered 401 and every 45 minutes.
std::unique_ptr<DocsApi> make_rest_docs(const std::string& url, const std::string& project,
                                        const std::string& token_command);

}  // namespace server
