/*
 * Hashes a byte range in one libcrypto call; a failed call or a digest of unexpected length gives
 * an empty string.
 */
#include "persistence/checksum.hpp"

#include <openssl/evp.h>

namespace persistence {

std::string checksum(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1 ||
      size != 32) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace persistence
