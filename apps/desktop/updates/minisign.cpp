/*
 * Reads minisign public keys and signatures and verifies them with libsodium, which is loaded on
 * first use. Both inputs may come as the file's own text or as base64 of it; `file_text`
 * recognises each form, and `lines_of` splits the result into its non-blank lines. Verifying takes
 * two Ed25519 checks: first the signature over the message, or over its hash in the prehashed
 * form, then a second signature over the first signature's bytes followed by the trusted comment.
 */
#include "corv/updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "corv/base/system_library.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop {
namespace {

// The functions of libsodium used here.
struct Sodium {
  decltype(&::sodium_base642bin) base642bin;
  decltype(&::crypto_generichash) generichash;
  decltype(&::crypto_sign_verify_detached) sign_verify_detached;
};

// Resolves every function before calling `sodium_init`, and returns an error if the library
// reports a start-up failure with a negative result.
std::expected<Sodium, std::string> load_sodium() {
  auto lib = CORV_TRY(SystemLibrary::open(CORV_LIBSODIUM_SONAME));
  auto init = CORV_LIBRARY_FUNCTION(lib, sodium_init);
  Sodium api{};
  api.base642bin = CORV_LIBRARY_FUNCTION(lib, sodium_base642bin);
  api.generichash = CORV_LIBRARY_FUNCTION(lib, crypto_generichash);
  api.sign_verify_detached = CORV_LIBRARY_FUNCTION(lib, crypto_sign_verify_detached);
  if (init() < 0) return std::unexpected(std::string("libsodium did not start"));
  return api;
}

// libsodium, opened and started the first time a key or a signature is read
// (see corv/base/system_library.hpp); without it nothing verifies.
const std::expected<Sodium, std::string>& sodium() {
  // The function-local static is initialised once, even with concurrent callers; a failed load is
  // kept as well, so later calls report the same error without trying again.
  static const auto api = load_sodium();
  return api;
}

bool sodium_ready() { return sodium().has_value(); }

// Precondition: libsodium has loaded, since `sodium()` is dereferenced without a check. The output
// is sized to the input length because decoded base64 is never longer than its text; it is then
// cut to the decoded length. Any character outside the alphabet makes the decode fail, because no
// characters are ignored.
std::optional<std::string> decode_base64(std::string_view text) {
  text = text::trim(text);
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium()->base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                              &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// Drops blank lines and a trailing carriage return, so "a\r\n\nb" gives {"a", "b"}. The views
// point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!text::is_blank(line)) out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The file's text: given as is, or base64-encoded as feeds and settings carry it.
std::string file_text(std::string_view given) {
  // Text containing the untrusted-comment marker is taken as is; otherwise it is decoded, and kept
  // decoded only if the result has the marker. Anything else is returned unchanged, so a bare
  // base64 key line passes through.
  if (given.find("untrusted comment:") != std::string_view::npos) return std::string(given);
  auto decoded = decode_base64(given);
  if (decoded && decoded->find("untrusted comment:") != std::string::npos) return *decoded;
  return std::string(given);
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(std::string("the minisign checker could not start"));
  std::string file = file_text(text);
  auto lines = lines_of(file);
  std::string_view key_line;
  // Accepts either a comment line followed by a key line, or a single line; any other count leaves
  // the key line empty and is rejected below.
  if (lines.size() == 2 && lines[0].starts_with("untrusted comment:")) key_line = lines[1];
  else if (lines.size() == 1) key_line = lines[0];
  auto bytes = key_line.empty() ? std::nullopt : decode_base64(key_line);
  // 42 bytes: the two algorithm bytes "Ed", 8 bytes of key id starting at offset 2, and 32 bytes
  // of key starting at offset 10.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected(std::string("the update public key is not a minisign public key"));
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<void, std::string> verify_minisign(std::string_view message, std::string_view signature,
                                                 const MinisignPublicKey& key) {
  if (!sodium_ready()) return std::unexpected(std::string("the minisign checker could not start"));
  std::string file = file_text(signature);
  auto lines = lines_of(file);
  // Four lines are expected: the untrusted comment, the signature, the trusted comment and the
  // global signature.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return std::unexpected(std::string("the update signature is not a minisign signature"));
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // 74 bytes is 2 algorithm bytes, 8 bytes of key id and 64 bytes of signature; the global
  // signature is 64 bytes alone.
  if (!sig || sig->size() != 74 || !global || global->size() != 64)
    return std::unexpected(std::string("the update signature is not a minisign signature"));
  bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy)
    return std::unexpected(std::string("the update signature uses an algorithm other than Ed25519"));
  // The key id is compared before any signature check, so a signature from a different key is
  // reported as such rather than as a mismatch.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), reinterpret_cast<const std::uint8_t*>(sig->data() + 2)))
    return std::unexpected(std::string("the update signature was made with another key than this build's"));

  const auto* signature_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  // In the prehashed form the signed bytes are the 64-byte generic hash of the message rather than
  // the message itself.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  const unsigned char* signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
  unsigned long long signed_length = message.size();
  if (prehashed) {
    sodium()->generichash(hash.data(), hash.size(), signed_bytes, signed_length, nullptr, 0);
    signed_bytes = hash.data();
    signed_length = hash.size();
  }
  if (sodium()->sign_verify_detached(signature_bytes, signed_bytes, signed_length, key.key.data()) != 0)
    return std::unexpected(std::string("the update signature does not match the downloaded file"));

  // The trusted comment is signed together with the file's signature.
  std::string_view comment = lines[2].substr(std::string_view("trusted comment: ").size());
  // The global signature covers the 64 signature bytes followed by the comment text, so a changed
  // comment, or a signature moved under another comment, fails here.
  std::string global_message(sig->data() + 10, 64);
  global_message.append(comment);
  if (sodium()->sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return std::unexpected(std::string("the update signature's trusted comment was changed"));
  return {};
}

}  // namespace corv::desktop
