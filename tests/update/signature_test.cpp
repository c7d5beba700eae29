// SPDX-License-Identifier: GPL-3.0-or-later
// What a downloaded update must be before anything is replaced, and where the key comes from.

#include <gtest/gtest.h>

#include <string>

#include "settings/scratch_dir.h"
#include "text/encoding.h"
#include "text/text.h"
#include "update/signature.h"
#include "update/update_key.h"
#include "update_keys.h"

namespace tallowby::update {
namespace {

using tallowby::testing::ScratchDir;
using tallowby::testing::WriteBytes;
using text::Gb;

// Checks the decision made before an update is installed, and the choice of the key behind it.
// VerifyUpdate weighs a version text, the file bytes and a signature against the running version
// and a public key, and returns a verdict that separates a missing signature, a wrong one and a
// version that is not newer. ReadUpdateKey supplies that key from the ini file or the build, and
// its result says why there is none. The tests sign with a key pair made for testing, so the
// running version, the newer one and the file below are shared inputs.
const std::string kRunning = Gb("Tallowby魔卡 v1.4");
const std::string kNewer = Gb("Tallowby魔卡 v1.5");
// The length is given because the bytes contain a zero, at which a plain literal would end: 1 + 13
// + 3 = 17. The literal is split after \x7f because the E that follows is a hex digit and would be
// read into the escape.
const std::string kFile("\x7f" "ELF new build\0\1\2", 17);

TEST(VerifyUpdate, OnlyANewerVersionSignedWithTheKeyOverItsVersionAndFileIsAccepted) {
  ScratchDir dir;
  const std::string otherKey = (dir.Path() / "other.pem").string();
  testing::WriteNewKey(otherKey);
  const std::string key = testing::TestKeyPath();
  const std::string good = testing::Sign(key, kNewer, kFile);
  std::string flipped = good;
  // Flips the lowest bit of one byte. The length stays right, so the case reaches the signature
  // check instead of being called unsigned.
  flipped[10] = static_cast<char>(flipped[10] ^ 0x01);

  struct Case {
    const char* name;
    DownloadedUpdate update;
    Verdict verdict;
  };
  // The cases differ from "good" in as little as possible. Lengths of 0, 63 and 65 bytes count as
  // no signature, while a full-length one that does not match is BadSignature. The last three
  // carry correct signatures, so their version alone decides: "Other v9" has a higher number but
  // another program's name, and is not newer.
  const Case cases[] = {
      {"good", {kNewer, kFile, good}, Verdict::Accepted},
      {"tampered file", {kNewer, kFile + "!", good}, Verdict::BadSignature},
      {"one file byte changed", {kNewer, std::string(kFile).replace(0, 1, "X"), good}, Verdict::BadSignature},
      {"signature over another version", {Gb("Tallowby魔卡 v1.6"), kFile, good}, Verdict::BadSignature},
      {"signature bit flipped", {kNewer, kFile, flipped}, Verdict::BadSignature},
      {"wrong key", {kNewer, kFile, testing::Sign(otherKey, kNewer, kFile)}, Verdict::BadSignature},
      {"no signature", {kNewer, kFile, ""}, Verdict::Unsigned},
      {"short signature", {kNewer, kFile, good.substr(0, 63)}, Verdict::Unsigned},
      {"long signature", {kNewer, kFile, good + "x"}, Verdict::Unsigned},
      {"older, signed", {Gb("Tallowby魔卡 v1.3"), kFile, testing::Sign(key, Gb("Tallowby魔卡 v1.3"), kFile)},
       Verdict::NotNewer},
      {"same, signed", {kRunning, kFile, testing::Sign(key, kRunning, kFile)}, Verdict::NotNewer},
      {"another program, signed", {"Other v9", kFile, testing::Sign(key, "Other v9", kFile)}, Verdict::NotNewer},
  };
  const PublicKey publicKey = testing::TestPublicKey();
  for (const Case& c : cases) {
    EXPECT_EQ(VerifyUpdate(c.update, kRunning, publicKey), c.verdict) << c.name;
  }
}

TEST(UpdateKey, ParsesSixtyFourHexDigitsOnly) {
  // Two digits make a byte, the first pair being bytes[0] and the last bytes[31], so 64 digits
  // fill the 32-byte key.
  const std::string hex = "a01a6a93651561d7684894151d95b9be0c942e82e60903a848a13cb7e1790ff8";
  const auto key = ParsePublicKey(hex);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->bytes[0], 0xa0);
  EXPECT_EQ(key->bytes[31], 0xf8);
  EXPECT_EQ(PublicKeyHex(*key), hex);
  // Blanks around the digits and upper case are accepted, as a hand-edited setting may have them.
  EXPECT_EQ(ParsePublicKey("  " + text::ToUpperAscii(hex) + " "), key);
  // One digit short, one too many, a letter outside hex, nothing, and a blank in place of a digit.
  // The blank keeps the length at 32 + 1 + 31 = 64, so a length check alone would not catch it.
  for (const std::string& bad : {hex.substr(1), hex + "0", "g" + hex.substr(1), std::string(), hex.substr(0, 32) + " " +
                                 hex.substr(33)}) {
    EXPECT_FALSE(ParsePublicKey(bad)) << bad;
  }
}

TEST(UpdateKey, TheSettingReplacesTheBuiltInKeyAndABrokenSettingTrustsNothing) {
  ScratchDir dir;
  const auto ini = dir.Path() / "tallowby.ini";
  std::string error;
  // Also holds for a build without a key: both sides are then empty and compare equal.
  EXPECT_EQ(ReadUpdateKey(ini, &error).key, BuiltInUpdateKey()) << "no file";
  WriteBytes(ini, "[hosts]\r\nserver=127.0.0.1:9000\r\n");
  const UpdateKey none = ReadUpdateKey(ini, &error);
  EXPECT_EQ(none.key, BuiltInUpdateKey()) << "no setting";
  EXPECT_EQ(none.missing, UpdateKey::Missing::kNoReleaseKey);
  EXPECT_EQ(error, "");

  const std::string other(64, 'b');
  WriteBytes(ini, "[update]\r\npublic-key=" + other + "\r\n");
  EXPECT_EQ(ReadUpdateKey(ini, &error).key, ParsePublicKey(other));

  WriteBytes(ini, "[update]\r\npublic-key=not a key\r\n");
  // A setting that cannot be parsed yields no key instead of falling back to the built-in one;
  // otherwise a typing mistake would quietly bring back a key the user meant to replace.
  const UpdateKey broken = ReadUpdateKey(ini, &error);
  EXPECT_FALSE(broken.key);
  EXPECT_EQ(broken.missing, UpdateKey::Missing::kBrokenSetting);
  EXPECT_NE(error.find("[update] public-key"), std::string::npos) << error;
}

TEST(UpdateKey, NoBuildTrustsTheTestKeyWhosePrivateHalfIsPublic) {
  // An absent built-in key differs from the test key too, so this passes with or without a release
  // key.
  EXPECT_NE(BuiltInUpdateKey(), testing::TestPublicKey());
}

TEST(UpdateKey, ABuildWithoutAReleaseKeyTrustsNoKeyUnlessTheSettingNamesOne) {
  // With a release key built in, the absence tested here cannot occur.
  if (BuiltInUpdateKey()) GTEST_SKIP() << "this build has its own release key";
  ScratchDir dir;
  const auto ini = dir.Path() / "tallowby.ini";
  std::string error;
  const UpdateKey none = ReadUpdateKey(ini, &error);
  EXPECT_FALSE(none.key);
  EXPECT_EQ(none.missing, UpdateKey::Missing::kNoReleaseKey);
  EXPECT_EQ(error, "") << "nothing is wrong with the setting";

  // The tests' and a player's way to trust a key: the setting.
  WriteBytes(ini, "[update]\r\npublic-key=" + PublicKeyHex(testing::TestPublicKey()) + "\r\n");
  const UpdateKey fromSetting = ReadUpdateKey(ini, &error);
  // Must stop the test on failure, because the key is dereferenced just below.
  ASSERT_TRUE(fromSetting.key);
  EXPECT_EQ(VerifyUpdate({kNewer, kFile, testing::Sign(testing::TestKeyPath(), kNewer, kFile)}, kRunning,
                         *fromSetting.key),
            Verdict::Accepted);
}

}  // namespace
}  // namespace tallowby::update
