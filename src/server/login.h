#pragma once
// Web login: captcha codes per client, the login check and sessions.
//
// Passwords are never stored: an account whose password the service knows keeps the login
// digest D1 (triple MD5), the only form in which the login can be checked. Session keys are kept
// only as SHA-256 digests.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/rules.h"
#include "server/store.h"

namespace tallowby::server {

inline constexpr const char* kCaptchaCookie = "verifysession";
inline constexpr const char* kUinCookie = "uin";
inline constexpr const char* kSessionCookie = "skey";
inline constexpr std::int64_t kSessionLifetimeSeconds = 30LL * 24 * 3600;

// The captcha code last shown to each client, by the client's captcha cookie. Thread-safe.
class CaptchaBook {
 public:
  static constexpr std::size_t kCapacity = 4096;

  explicit CaptchaBook(std::string fixedCode) : fixedCode_(std::move(fixedCode)) {}

  std::string NewToken() const;
  // A new code for the client, replacing its previous one.
  std::string Issue(const std::string& token);
  // The client's code, which can be used once.
  std::optional<std::string> Take(const std::string& token);

 private:
  std::mutex mutex_;
  std::string fixedCode_;
  std::map<std::string, std::string> codes_;
  std::deque<std::string> order_;  // oldest first, for the capacity bound
};

struct LoginPolicy {
  bool closedRegistration = false;
};

struct LoginResult {
  bool ok = false;
  std::int64_t qq = 0;
  std::string sessionKey;  // the cookie value; only its digest is stored
};

// Checks a login POST (u, p, verifycode) against the code shown to that client. Registers a new
// QQ number unless registration is closed. Runs inside the caller's transaction.
LoginResult CheckLogin(Store& store, GameRules& rules, const Form& form, const std::optional<std::string>& shownCode,
                       const LoginPolicy& policy, std::int64_t now);

// The account behind a session cookie value, if the session is known and not expired.
std::optional<std::int64_t> SessionAccount(Store& store, const std::string& sessionKey, std::int64_t now);

// Registers `qq` with this password, or binds the password to the existing account.
bool BindPassword(Store& store, GameRules& rules, std::int64_t qq, std::string_view utf8Password, std::int64_t now);

// GBK pages answering a login.
std::string LoginSucceededPage();
std::string LoginFailedPage();

}  // namespace tallowby::server
