// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/login.h"

#include "server/digest.h"
#include "server/images.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

// Turns a posted login form into a stored session, and a session key back into its account. A
// login passes the number and captcha checks first, then the password digest if the account has
// one, and only then are the login time and a new session written. Lookups hash the presented key
// the same way as the login did, so the two must keep using the same digest. The binding functions
// set the D1 that later logins are checked against.
constexpr std::string_view kTokenAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Takes plain digits only, so a sign or inner space fails. The limit of 10 digits keeps the value
// well inside 64 bits before the range check by ValidQq.
std::optional<std::int64_t> ParseQq(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::int64_t qq = text::ToInt64(text);
  if (!GameRules::ValidQq(qq)) return std::nullopt;
  return qq;
}

}  // namespace

LoginResult CheckLogin(Store& store, GameRules& rules, const Form& form, const std::optional<std::string>& shownCode,
                       const LoginPolicy& policy, std::int64_t now, TokenSource& tokens) {
  LoginResult result;
  const auto qq = ParseQq(text::Trim(form.Get("u")));
  // Both codes are upper-cased, so the captcha may be typed in either case; the same upper-case
  // form then goes into the login digest.
  const std::string typed = text::ToUpperAscii(text::Trim(form.Get("verifycode")));
  if (!qq || !shownCode || typed.empty() || !EqualsConstantTime(typed, text::ToUpperAscii(*shownCode))) {
    // Failures share this default result, with ok false and no key, so the caller cannot tell
    // which check failed.
    return result;
  }
  auto account = store.GetAccount(*qq);
  if (!account) {
    if (policy.closedRegistration) return result;
    // The posted digest cannot reveal D1, so a number registered here has no password bound.
    account = rules.Register(*qq, std::nullopt, now);
  } else if (account->d1) {
    // The expected digest mixes D1 with the captcha code, so a posted digest fits only the code it
    // was made for.
    const std::string expected = LoginDigest(*account->d1, typed);
    if (!EqualsConstantTime(text::ToUpperAscii(form.Get("p")), expected)) return result;
  }
  account->lastloginti = now;
  store.UpdateAccount(*account);
  // Expired sessions are cleared only when someone logs in, which is why SessionAccount checks the
  // age itself.
  store.RemoveSessionsBefore(now - kSessionLifetimeSeconds);
  // A key in use is never handed out twice: a seeded source restarted on the same database
  // would otherwise repeat the keys of its last run.
  do {
    result.sessionKey = "@" + tokens.Next(24, kTokenAlphabet);
  } while (store.Session(Sha256Hex(result.sessionKey)));
  store.AddSession(Sha256Hex(result.sessionKey), *qq, now);
  result.ok = true;
  result.qq = *qq;
  return result;
}

std::optional<std::int64_t> SessionAccount(Store& store, const std::string& sessionKey, std::int64_t now) {
  // Empty and overlong cookie values are turned away before any hashing or store lookup.
  if (sessionKey.empty() || sessionKey.size() > 200) return std::nullopt;
  const auto session = store.Session(Sha256Hex(sessionKey));
  // A session aged exactly 30 days, 2592000 seconds, still counts; one second more and it does
  // not.
  if (!session || now - session->created > kSessionLifetimeSeconds) return std::nullopt;
  return session->qq;
}

// Replaces a password that is already bound, unlike BindFirstPassword. False means the number is
// out of range.
bool BindPassword(Store& store, GameRules& rules, std::int64_t qq, std::string_view utf8Password, std::int64_t now) {
  if (!GameRules::ValidQq(qq)) return false;
  const std::string d1 = PasswordDigest(utf8Password);
  auto account = store.GetAccount(qq);
  if (!account) {
    rules.Register(qq, d1, now);
    return true;
  }
  account->d1 = d1;
  store.UpdateAccount(*account);
  return true;
}

// Reads the name just as CheckLogin reads u, so both reach the same account. An unknown number is
// not registered here.
bool BindFirstPassword(Store& store, std::string_view loginName, std::string_view utf8Password) {
  const auto qq = ParseQq(text::Trim(loginName));
  if (!qq) return false;
  auto account = store.GetAccount(*qq);
  if (!account || account->d1) return false;
  account->d1 = PasswordDigest(utf8Password);
  store.UpdateAccount(*account);
  return true;
}

std::string LoginSucceededPage() {
  return text::Gb(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><title>登录</title></head>"
      "<body><script type=\"text/javascript\">var msg=\"登陆成功\";</script>登陆成功</body></html>");
}

// Names all three inputs, since CheckLogin does not report which one was wrong.
std::string LoginFailedPage() {
  return text::Gb(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><title>登录</title></head>"
      "<body>登录失败，请检查帐号、密码和验证码后重试。</body></html>");
}

}  // namespace tallowby::server
