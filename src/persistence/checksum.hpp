// SHA-256 through libcrypto.
#pragma once

#include <string>
#include <string_view>

namespace persistence {

// The 32-byte SHA-256 digest of bytes (raw bytes, not hex). Empty only if libcrypto fails,
// which a caller comparing digests then treats as a mismatch.
std::string checksum(std::string_view bytes);

}  // namespace persistence
