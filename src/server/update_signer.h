// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The update file and its detached Ed25519 signature over the version text, a line feed and the
// file's bytes, so a client can tell that the file is the version the service announces.

#include <optional>
#include <string>
#include <string_view>

#include "update/update_message.h"

namespace tallowby::server {

struct SignedUpdate {
  std::string file;
  std::string signature;  // raw 64 bytes
};

// Signs `message` with the Ed25519 private key of a PEM file.
std::optional<std::string> SignWithKeyFile(const std::string& keyPath, std::string_view message,
                                           std::string* error);

// The form the client verifies: one definition for both sides.
using update::UpdateMessage;

// Reads the update file and signs it; nothing (and the reason) when either file is unusable.
std::optional<SignedUpdate> LoadSignedUpdate(const std::string& filePath, const std::string& keyPath,
                                             std::string_view versionText, std::string* error);

}  // namespace tallowby::server
