// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/update_signer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace tallowby::server {
namespace {

// Lets unique_ptr release the OpenSSL key on each return path, including the early failures.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Binary mode keeps the bytes exact, as the signature covers them. An empty file gives an empty
// string; nullopt means the open failed.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::string> SignWithKeyFile(const std::string& keyPath, std::string_view message,
                                           std::string* error) {
  std::FILE* file = std::fopen(keyPath.c_str(), "rb");
  if (!file) {
    if (error) *error = "cannot read update key " + keyPath;
    return std::nullopt;
  }
  // The parsed key no longer needs the stream, so the file is closed before the result is checked.
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  // The null test must come first. Another key type, such as RSA, parses well but stops here,
  // because the buffer below fits an Ed25519 signature.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    if (error) *error = "update key is not a PEM Ed25519 private key";
    return std::nullopt;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  // Passed in as the buffer's capacity, 64, and overwritten with the length actually produced.
  std::size_t size = signature.size();
  // Ed25519 signs the message itself: no separate digest.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      size != 64) {
    if (error) *error = "signing the update failed";
    return std::nullopt;
  }
  return signature;
}

std::optional<SignedUpdate> LoadSignedUpdate(const std::string& filePath, const std::string& keyPath,
                                             std::string_view versionText, std::string* error) {
  auto file = ReadFile(filePath);
  if (!file) {
    if (error) *error = "cannot read update file " + filePath;
    return std::nullopt;
  }
  // Signs the same in-memory bytes that are returned, so a later change on disk cannot separate
  // file and signature. A failure here has already filled `error`.
  auto signature = SignWithKeyFile(keyPath, UpdateMessage(versionText, *file), error);
  if (!signature) return std::nullopt;
  return SignedUpdate{std::move(*file), std::move(*signature)};
}

}  // namespace tallowby::server
