// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web panel's password: kept only as a salted slow hash in [web] password= of tallowby.ini,
// set from the command line, and checked at each login of the panel.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::panel {

// Slow enough that a stolen tallowby.ini does not give the password away by guessing.
inline constexpr int kWebPasswordIterations = 600000;
// A stored value asking for more is refused rather than run: a login must not take minutes.
inline constexpr int kMaxWebPasswordIterations = 10000000;

// "pbkdf2-sha256$ITERATIONS$SALT$HASH": PBKDF2-HMAC-SHA256 over a random 16-byte salt, salt and
// 32-byte hash in lower-case hex. Empty when no random salt could be had.
std::string HashWebPassword(std::string_view password, int iterations = kWebPasswordIterations);

// Whether `password` is the one `stored` was made from. The hashes are compared in constant time;
// a stored value that is not exactly of the form above never matches.
bool CheckWebPassword(std::string_view password, std::string_view stored);
// Whether `stored` is of the form HashWebPassword writes (so that some password can match it).
bool IsWebPasswordHash(std::string_view stored);

// [web] of tallowby.ini as the panel reads it.
struct WebSettings {
  std::string passwordHash;        // password=; empty when none is set
  std::vector<std::string> hosts;  // hosts=: further names the panel answers for, comma separated
  std::string certFile;            // cert=: the HTTPS certificate (PEM); empty: none
  std::string keyFile;             // key=: its private key (PEM); empty: none
};
WebSettings ReadWebSettings(const std::filesystem::path& iniFile);

// Writes [web] password= (every other line of the file kept); false when it could not be written.
bool WriteWebPasswordHash(const std::filesystem::path& iniFile, std::string_view hash);

// tallowby-headless --set-web-password: asks for the password twice (echo off) when `inputFd` is a
// terminal, or reads one line per entry when it is not; an empty password or two entries that
// differ are refused. Prompts, the result and errors go to `out`. 0 when the hash was saved.
int SetWebPassword(int inputFd, std::FILE* out, const std::filesystem::path& iniFile);

}  // namespace tallowby::panel
