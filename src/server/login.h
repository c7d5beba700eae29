// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Web login: the login check and sessions (captcha codes are kept in server/captcha_book.h).
//
// Passwords are never stored: an account whose password the service knows keeps the login
// digest D1 (triple MD5), the only form in which the login can be checked. Session keys are kept
// only as SHA-256 digests.

#include <cstdint>
#include <optional>
#include <string>

#include "server/digest.h"
#include "server/rules.h"
#include "server/store.h"

namespace tallowby::server {

inline constexpr const char* kCaptchaCookie = "verifysession";
inline constexpr const char* kUinCookie = "uin";
inline constexpr const char* kSessionCookie = "skey";
inline constexpr std::int64_t kSessionLifetimeSeconds = 30LL * 24 * 3600;

struct LoginPolicy {
  bool closedRegistration = false;
};

struct LoginResult {
  bool ok = false;
  std::int64_t qq = 0;
  std::string sessionKey;  // the cookie value; only its digest is stored
};

// Checks a login POST (u, p, verifycode) against the code shown to that client. Registers a new
// QQ number unless registration is closed. Runs inside the caller's transaction; a session key
// is drawn from `tokens`.
LoginResult CheckLogin(Store& store, GameRules& rules, const Form& form, const std::optional<std::string>& shownCode,
                       const LoginPolicy& policy, std::int64_t now, TokenSource& tokens);

// The account behind a session cookie value, if the session is known and not expired.
std::optional<std::int64_t> SessionAccount(Store& store, const std::string& sessionKey, std::int64_t now);

// Registers `qq` with this password, or binds the password to the existing account.
bool BindPassword(Store& store, GameRules& rules, std::int64_t qq, std::string_view utf8Password, std::int64_t now);

// For a client that embeds the service in its own process, after its login as `loginName` (the
// login form's u=) succeeded: binds the password it logged in with, unless the account has one
// bound already (the login then checked it). A number registered by a login has none, since the
// login carries only a digest; from now on it is checked. True when the password was bound now.
bool BindFirstPassword(Store& store, std::string_view loginName, std::string_view utf8Password);

// GBK pages answering a login.
std::string LoginSucceededPage();
std::string LoginFailedPage();

}  // namespace tallowby::server
