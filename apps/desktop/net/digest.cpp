/*
 * Wraps libcrypto's SHA-256 and SHA-1 digests, HMAC and constant-time comparison, and spells raw
 * digest bytes as lowercase hex. The library's functions are looked up once, on first use, into a
 * table that every call here goes through, and the process ends if that lookup fails. Sha256 keeps
 * one digest context alive across update() calls until finish() reads the bytes out, and sha256()
 * runs that sequence over a single buffer. Digests and MACs come back as raw bytes whose length is
 * the digest size, which hex_lower or hex_encode then write as two characters a byte.
 */
#include "corv/net/digest.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "corv/base/system_library.hpp"

namespace corv::desktop {
namespace {

// OpenSSL fails these only when memory runs out; there is no sentence for
// the user in that, so the process ends where it can be found.
void require(bool ok) {
  if (!ok) std::abort();
}

// The functions of libcrypto used here.
struct Crypto {
  decltype(&::EVP_MD_CTX_new) md_ctx_new;
  decltype(&::EVP_MD_CTX_free) md_ctx_free;
  decltype(&::EVP_DigestInit_ex) digest_init;
  decltype(&::EVP_DigestUpdate) digest_update;
  decltype(&::EVP_DigestFinal_ex) digest_final;
  decltype(&::EVP_sha256) sha256;
  decltype(&::EVP_sha1) sha1;
  decltype(&::HMAC) hmac;
  decltype(&::CRYPTO_memcmp) memcmp;
};

// crypto() prints the error string this returns and then aborts, so a failure here is never seen
// by a caller of the digest functions.
std::expected<Crypto, std::string> load_crypto() {
  auto lib = CORV_TRY(SystemLibrary::open(CORV_LIBCRYPTO_SONAME));
  Crypto api{};
  api.md_ctx_new = CORV_LIBRARY_FUNCTION(lib, EVP_MD_CTX_new);
  api.md_ctx_free = CORV_LIBRARY_FUNCTION(lib, EVP_MD_CTX_free);
  api.digest_init = CORV_LIBRARY_FUNCTION(lib, EVP_DigestInit_ex);
  api.digest_update = CORV_LIBRARY_FUNCTION(lib, EVP_DigestUpdate);
  api.digest_final = CORV_LIBRARY_FUNCTION(lib, EVP_DigestFinal_ex);
  api.sha256 = CORV_LIBRARY_FUNCTION(lib, EVP_sha256);
  api.sha1 = CORV_LIBRARY_FUNCTION(lib, EVP_sha1);
  api.hmac = CORV_LIBRARY_FUNCTION(lib, HMAC);
  api.memcmp = CORV_LIBRARY_FUNCTION(lib, CRYPTO_memcmp);
  return api;
}

// libcrypto, opened the first time a digest is taken (see
// corv/base/system_library.hpp). libcurl needs it too, so a system where it
// cannot be opened cannot reach any service: like running out of memory,
// that ends the process, with the loader's message.
const Crypto& crypto() {
  // A function-local static, so the load is attempted once even when several threads call at the
  // same time.
  static const auto api = load_crypto();
  if (!api) {
    std::fprintf(stderr, "corvanta: %s\n", api.error().c_str());
    std::abort();
  }
  return *api;
}

}  // namespace

// Freeing the context in the destructor means a Sha256 that is never finished still releases it.
struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { crypto().md_ctx_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = crypto().md_ctx_new();
  // Both the context allocation and binding it to SHA-256 must succeed before update() may feed
  // it.
  require(state_->ctx != nullptr && crypto().digest_init(state_->ctx, crypto().sha256(), nullptr) == 1);
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  require(crypto().digest_update(state_->ctx, bytes.data(), bytes.size()) == 1);
}

std::string Sha256::finish() {
  // EVP_MAX_MD_SIZE fits any digest; size reports the bytes actually written, 32 for SHA-256, so
  // the string holds exactly the digest.
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned size = 0;
  require(crypto().digest_final(state_->ctx, out.data(), &size) == 1);
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

std::string sha256(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

namespace {

// One call computes the whole MAC; HMAC returns null on failure, which ends the process through
// require.
std::string hmac(const EVP_MD* md, std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned size = 0;
  require(crypto().hmac(md, key.data(), static_cast<int>(key.size()),
               reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &size) != nullptr);
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

}  // namespace

std::string hmac_sha256(std::string_view key, std::string_view message) { return hmac(crypto().sha256(), key, message); }

std::string hmac_sha1(std::string_view key, std::string_view message) { return hmac(crypto().sha1(), key, message); }

// Strings of different lengths give false at once; equal lengths go to CRYPTO_memcmp, whose time
// does not depend on where the first difference lies.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && crypto().memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hex_lower(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: byte 0xa7 gives 'a' then '7'; each index is 0 to 15, so every byte maps
    // into the table.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0f]);
  }
  return out;
}

// Appends to out rather than replacing it, reserving room for two characters a byte beyond what
// out already holds.
void hex_encode(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
}

}  // namespace corv::desktop
