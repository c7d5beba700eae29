// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature.h"

#include <openssl/evp.h>

#include <memory>

#include "text/text.h"
#include "update/update_message.h"
#include "update/version.h"

namespace tallowby::update {
namespace {

// Decides whether a downloaded update may be accepted, and converts Ed25519 public keys between
// hexadecimal text and raw bytes. VerifyUpdate tests the version order first, then the signature's
// length, and only then runs the Ed25519 check, through OpenSSL's EVP interface, over the bytes
// UpdateMessage builds. The first test that fails picks the verdict, which VerdictText turns into
// a line of text. Nothing is shared between calls; the OpenSSL objects of one check are released
// by the two deleters on every return.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool SignatureVerifies(std::string_view message, std::string_view signature, const PublicKey& key) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // A key OpenSSL does not take, or a failed allocation, counts as a signature that does not
  // verify.
  if (!pkey || !ctx) return false;
  // Ed25519 verifies the message itself: no separate digest.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a valid signature; an error may come back as another nonzero value, so a plain
  // truth test would not do.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

std::optional<PublicKey> ParsePublicKey(std::string_view hex) {
  const std::string digits = text::Trim(hex);
  PublicKey key;
  // Checked before the loop, whose last pass reads digits[63].
  if (digits.size() != key.bytes.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < key.bytes.size(); ++i) {
    const int high = HexDigit(digits[2 * i]);
    const int low = HexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "a3" gives 10 * 16 + 3 = 163.
    key.bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return key;
}

std::string PublicKeyHex(const PublicKey& key) {
  return text::Hex(std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()), false);
}

Verdict VerifyUpdate(const DownloadedUpdate& update, std::string_view runningVersionText, const PublicKey& key) {
  if (!IsNewerVersion(update.offeredVersion, runningVersionText)) return Verdict::NotNewer;
  if (update.signature.size() != kSignatureBytes) return Verdict::Unsigned;
  // The offered text is part of the signed bytes, so a signature made for another version text
  // ends here too.
  if (!SignatureVerifies(UpdateMessage(update.offeredVersion, update.file), update.signature, key)) {
    return Verdict::BadSignature;
  }
  return Verdict::Accepted;
}

std::string VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Accepted:
      return "the update is signed and newer";
    case Verdict::NotNewer:
      return "the offered version is not a newer version of this program";
    case Verdict::Unsigned:
      return "the update has no signature (none, or not 64 bytes)";
    case Verdict::BadSignature:
      return "the update's signature does not match its file and version (changed, or signed with another key)";
  }
  return {};
}

}  // namespace tallowby::update
