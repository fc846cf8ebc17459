// The service's request parsing from outside bytes: the first byte picks the call, the rest is
// its body. Bodies go through the same document calls and rules the HTTP routes use, as a
// signed-in user and as the admin, over a store in a temporary file. Typed values that decode
// must decode again to themselves and compare equal to themselves.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/auth.hpp"
#include "server/documents.hpp"

namespace {

struct World {
  std::string path;
  std::unique_ptr<server::Store> store;
  std::unique_ptr<server::Documents> docs;
  std::unique_ptr<server::Auth> auth;
  World() {
    path = (std::filesystem::temp_directory_path() /
            ("vantrel-fuzz-" + std::to_string(::getpid()) + ".db"))
               .string();
    std::filesystem::remove(path);
    store = server::Store::open(path, nullptr, false);
    if (!store) std::abort();
    docs = std::make_unique<server::Documents>(*store, "demo-vantrel");
    auth =
        std::make_unique<server::Auth>(*store, "demo-vantrel", "0123456789abcdef0123456789abcdef");
  }
  // The run leaves no database behind.
  ~World() {
    auth.reset();
    docs.reset();
    store.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
};

void check_value(const server::json& j) {
  server::json out, again;
  std::string why;
  if (server::decode_value(j, &out, &why)) {
    if (!server::decode_value(out, &again, &why) || again != out) std::abort();
    if (server::compare_values(out, out) != 0) std::abort();
  }
  if (server::decode_fields(j, &out, &why)) {
    if (!server::decode_fields(out, &again, &why) || again != out) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World w;
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const server::Caller user{server::Caller::user, "u1"};
  const server::Caller admin{server::Caller::admin, ""};
  const server::Caller& who = (data[0] & 0x80) ? admin : user;
  const std::string root = server::database_root("demo-vantrel");
  server::json j;
  bool parsed = server::parse_json(text, &j);
  switch (data[0] & 0x7F) {
    case 'c':
      if (parsed) w.docs->commit(who, j);
      break;
    case 'b':
      if (parsed) w.docs->batch_get(who, j);
      break;
    case 'q':
      if (parsed) w.docs->run_query(who, root, j);
      break;
    case 'g':
      w.docs->get(who, text);
      break;
    case 'f': {
      std::map<std::string, std::string> form;
      if (server::parse_form(text, &form)) w.auth->refresh(form);
      break;
    }
    case 'i':
      if (parsed) w.auth->sign_in_with_idp(j);
      break;
    case 't': {
      std::int64_t us;
      if (server::parse_time(text, &us)) {
        std::int64_t again;
        if (!server::parse_time(server::format_time(us), &again) || again != us) std::abort();
      }
      server::Claims c;
      w.auth->verify(text, &c, 0);
      break;
    }
    default:
      if (parsed) check_value(j);
      break;
  }
  return 0;
}
