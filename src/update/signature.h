// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking a downloaded update before anything is replaced: the offer must be a newer version of
// this program, and its detached raw 64-byte Ed25519 signature must verify over
// UpdateMessage(offered version text, file) with the program's update key.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tallowby::update {

// A raw Ed25519 public key.
struct PublicKey {
  std::array<unsigned char, 32> bytes{};
  bool operator==(const PublicKey&) const = default;
};

// 64 hexadecimal digits (either case, blanks around allowed); nothing for anything else.
std::optional<PublicKey> ParsePublicKey(std::string_view hex);
std::string PublicKeyHex(const PublicKey& key);

inline constexpr std::size_t kSignatureBytes = 64;

struct DownloadedUpdate {
  std::string offeredVersion;  // the version answer, as received
  std::string file;
  std::string signature;       // as received; empty when there was none
};

enum class Verdict {
  Accepted,
  NotNewer,      // not a newer version of this program (older, the same, another program, no version)
  Unsigned,      // no signature, or not 64 bytes
  BadSignature,  // the signature does not verify: a changed file or version text, or another key
};

Verdict VerifyUpdate(const DownloadedUpdate& update, std::string_view runningVersionText, const PublicKey& key);

// One line (UTF-8) saying why an update was refused, for standard error.
std::string VerdictText(Verdict verdict);

}  // namespace tallowby::update
