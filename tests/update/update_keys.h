// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys for update tests: the project's test key (its private half in fixtures/) and fresh keys
// made on the spot, with signatures made by the local service's own signer.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "server/update_signer.h"
#include "update/signature.h"

namespace tallowby::update::testing {

inline std::string TestKeyPath() { return std::string(TALLOWBY_UPDATE_FIXTURES) + "/update_test_private_key.pem"; }

inline PublicKey PublicHalf(const std::string& pemPath) {
  PublicKey key;
  std::FILE* file = std::fopen(pemPath.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << pemPath;
    return key;
  }
  EVP_PKEY* pkey = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  std::size_t size = key.bytes.size();
  if (pkey == nullptr || EVP_PKEY_get_raw_public_key(pkey, key.bytes.data(), &size) != 1) {
    ADD_FAILURE() << pemPath << " is not an Ed25519 private key";
  }
  EVP_PKEY_free(pkey);
  return key;
}

inline PublicKey TestPublicKey() { return PublicHalf(TestKeyPath()); }

// Writes a new Ed25519 private key (PEM) to `path`.
inline void WriteNewKey(const std::filesystem::path& path) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(key != nullptr && file != nullptr);
  EXPECT_EQ(PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  std::fclose(file);
  EVP_PKEY_free(key);
}

inline std::string Sign(const std::string& keyPath, const std::string& versionText, const std::string& file) {
  std::string error;
  const auto signature = server::SignWithKeyFile(keyPath, server::UpdateMessage(versionText, file), &error);
  EXPECT_TRUE(signature) << error;
  return signature.value_or("");
}

}  // namespace tallowby::update::testing
