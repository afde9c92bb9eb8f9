/*
 * Tests key parsing and signature checks with keys made fresh by a test signer. One test feeds the
 * same public key in all three accepted forms plus malformed text. The other verifies a table of
 * message and signature pairs, each expecting either success or one exact error sentence.
 */
#include "corv/updates/minisign.hpp"

#include <gtest/gtest.h>

#include "minisign_signer.hpp"

namespace corv::desktop {
namespace {

using corv::testing::MinisignPair;
using corv::testing::to_base64;

TEST(Minisign, PublicKeysInEachFormTheSettingTakes) {
  auto pair = MinisignPair::make();
  std::string file = pair.public_file();
  // Everything after the first newline is the key line alone, the third accepted form.
  std::string line = file.substr(file.find('\n') + 1);
  for (const std::string& given : {file, pair.public_setting(), line}) {
    auto key = parse_minisign_public_key(given);
    ASSERT_TRUE(key) << given;
    EXPECT_TRUE(std::equal(key->key.begin(), key->key.end(), pair.public_key.begin()));
  }
  for (const char* bad : {"", "not a key", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldR"})
    EXPECT_EQ(parse_minisign_public_key(bad).error(), "the update public key is not a minisign public key") << bad;
  EXPECT_EQ(pair.public_setting().size(), 152u);
}

TEST(Minisign, OnlyTheSignersKeyOverTheSameBytesVerifies) {
  auto pair = MinisignPair::make();
  auto other = MinisignPair::make();
  auto key = *parse_minisign_public_key(pair.public_setting());
  const std::string file = "\x7f" "ELF the new build";
  std::string good = pair.sign(file);
  // The same key under another id, as a key that was replaced.
  MinisignPair same_key = pair;
  same_key.key_id[0] ^= 1;
  std::string comment_changed = good;
  // Changes 11 characters of the trusted comment, which leaves the file's signature valid and only
  // the global signature failing.
  comment_changed.replace(comment_changed.find("file:update"), 11, "file:other!");

  struct Case {
    std::string message;
    std::string signature;
    const char* error;  // nullptr: verifies
  };
  // Signatures made with the second argument false, or passed as base64, verify just as the plain
  // form does.
  const Case cases[] = {
      {file, good, nullptr},
      {file, to_base64(good), nullptr},
      {file, pair.sign(file, false), nullptr},
      {file + "!", good, "the update signature does not match the downloaded file"},
      {file, pair.sign("\x7f" "ELF another build"), "the update signature does not match the downloaded file"},
      {file, other.sign(file), "the update signature was made with another key than this build's"},
      {file, same_key.sign(file), "the update signature was made with another key than this build's"},
      {file, comment_changed, "the update signature's trusted comment was changed"},
      {file, "", "the update signature is not a minisign signature"},
      {file, to_base64("garbage"), "the update signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    auto verified = verify_minisign(c.message, c.signature, key);
    if (!c.error) EXPECT_TRUE(verified) << (verified ? "" : verified.error());
    else EXPECT_EQ(verified ? std::string("verified") : verified.error(), c.error);
  }
}

}  // namespace
}  // namespace corv::desktop
