// Outside bytes the online client takes apart: the sign-in relay's judgement of a buffered
// request (first byte even), and an HTTP answer body read as a seat document and as a
// leaderboard row, with the number normalisation of payloads (first byte odd).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "online/browser_login.hpp"
#include "online/http.hpp"
#include "online/wire.hpp"

namespace {
const std::string ORIGIN = "http://localhost:4711";
const std::string PATH = "/" + std::string(64, 'a');
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    const bool delivered = data[0] & 2;
    const online::RelayVerdict v = online::judge_request(bytes, ORIGIN, PATH, delivered);
    // A token comes only from a POST after the page, and always passes the length check.
    if (v.kind == online::RelayVerdict::Token && (!delivered || v.token.size() <= 20)) std::abort();
    if (v.kind == online::RelayVerdict::Page && delivered) std::abort();
    return 0;
  }
  const value::Value body = online::parse_body(std::string(bytes));
  if (const auto seat = online::parse_seat(body)) {
    if (!seat->payload.is_map()) std::abort();
    const value::Value normal = online::integers(seat->payload);
    if (online::integers(normal) != normal) std::abort();  // normalising twice changes nothing
  }
  if (body.is_map()) online::score(body, "u1");
  return 0;
}
