#pragma once
// SHA-256, HMAC-SHA256 and HMAC-SHA1 for signing requests to outside services.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corv::desktop {

// A SHA-256 fed piece by piece, for files read through a small buffer.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // The digest as raw bytes; the hash is not used again afterwards.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The raw 32-byte digests.
std::string sha256(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view message);
// 20 bytes; OAuth 1.0a signatures.
std::string hmac_sha1(std::string_view key, std::string_view message);

// Whether `a` and `b` hold the same bytes; every byte of equal lengths is
// compared, so the time taken says nothing of where they differ.
[[nodiscard]] bool equal_in_constant_time(std::string_view a, std::string_view b);

// Lower-case hexadecimal digits of raw bytes.
std::string hex_lower(std::string_view bytes);

// Appends two lower-case hexadecimal digits per byte ("0a" for 10).
void hex_encode(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace corv::desktop
