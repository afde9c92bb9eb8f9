/*
 * Encodes bytes as standard base64: each whole three-byte group becomes four characters, and a
 * one- or two-byte tail becomes four characters padded with "=".
 */
#include "corv/base/base64.hpp"

#include <cstdint>

namespace corv {
namespace {

// Goes through unsigned char so a byte above 0x7f is not sign-extended before it is shifted into a
// group.
std::uint32_t byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
}

}  // namespace

// Standard alphabet, "=" filling the last group.
std::string encode_base64(std::string_view bytes) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per started group of three bytes, e.g. 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (byte_at(bytes, i) << 16) | (byte_at(bytes, i + 1) << 8) | byte_at(bytes, i + 2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  // A one-byte tail gives two characters and "==", e.g. "f" becomes "Zg=="; a two-byte tail gives
  // three characters and one "=".
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t group = byte_at(bytes, i) << 16;
  if (rest == 2) group |= byte_at(bytes, i + 1) << 8;
  out += kAlphabet[(group >> 18) & 63];
  out += kAlphabet[(group >> 12) & 63];
  out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
  out += '=';
  return out;
}

}  // namespace corv
