#pragma once
// Minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 hash
// for the prehashed form, plus the signed trusted comment), checked with
// libsodium. Updates are installed only once their signature verifies.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corv::desktop {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A public key as the configuration carries it: the base64 text of a minisign
// public-key file, the file's own text, or its base64 key line alone.
[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// Checks `signature` (the base64 text of a minisign signature file, or the
// file's own text) over `message`. The error says why, in one sentence that
// names the signature.
[[nodiscard]] std::expected<void, std::string> verify_minisign(std::string_view message, std::string_view signature,
                                                               const MinisignPublicKey& key);

}  // namespace corv::desktop
