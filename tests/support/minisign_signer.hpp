#pragma once
// A throw-away minisign key pair and signer for the tests, on libsodium: the
// release signing key never enters the repository, so the tests sign their
// own updates with a pair made for the run.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corv::testing {

inline std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

struct MinisignPair {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

  static MinisignPair make() {
    if (sodium_init() < 0) return {};
    MinisignPair pair;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    randombytes_buf(pair.key_id.data(), pair.key_id.size());
    return pair;
  }

  // The public-key file's text, as minisign writes it.
  [[nodiscard]] std::string public_file() const {
    std::string line = "Ed";
    line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    line.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    std::string id;
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
      const char* hex = "0123456789ABCDEF";
      id += hex[*it >> 4];
      id += hex[*it & 15];
    }
    return "untrusted comment: minisign public key " + id + "\n" + to_base64(line) + "\n";
  }

  // The setting's form: the base64 text of the public-key file.
  [[nodiscard]] std::string public_setting() const { return to_base64(public_file()); }

  // The signature file's text; `prehashed` signs the BLAKE2b-512 hash (minisign's default).
  [[nodiscard]] std::string sign(std::string_view message, bool prehashed = true,
                                 std::string_view trusted = "timestamp:1700000000\tfile:update") const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    unsigned long long length = message.size();
    if (prehashed) {
      crypto_generichash(hash.data(), hash.size(), data, length, nullptr, 0);
      data = hash.data();
      length = hash.size();
    }
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, data, length, secret_key.data());
    std::string sig_line = prehashed ? "ED" : "Ed";
    sig_line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    sig_line.append(reinterpret_cast<const char*>(signature.data()), signature.size());

    std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
    global_message.append(trusted);
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), secret_key.data());
    return "untrusted comment: signature from a test key\n" + to_base64(sig_line) + "\ntrusted comment: " +
           std::string(trusted) + "\n" +
           to_base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }
};

}  // namespace corv::testing
