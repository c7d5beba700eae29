// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/login.h"

#include <utility>

#include "runtime/diagnostics.h"
#include "runtime/scoped_count.h"
#include "runtime/services.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "transport/hosts.h"
#include "transport/http_client.h"

namespace tallowby::app {
namespace {

using text::Gb;

// Carries out the web login for one window and judges it by the text of the answer. LogIn puts the
// typed account and password into the shared session before it posts, and SaveAccount later reads
// them from there. The body carries a digest made from the password and the code instead of the
// password itself. After a success the steps run in a fixed order: bind, save, afterLogin_, close.
constexpr std::size_t kAutoLoginCodeBytes = 4;

}  // namespace

std::string SaveProblemText(AccountStore::Problem problem) {
  using Problem = AccountStore::Problem;
  // There is no default label, so a compiler can warn of an unhandled new Problem; WriteFailed and
  // values outside the enum get the general text below.
  switch (problem) {
    case Problem::Missing:
      return Gb("无法在程序文件夹中创建user.dll。");
    case Problem::EmptyFile:
      return Gb("user.dll是空文件，程序文件夹只读，无法重新创建。");
    case Problem::Folder:
      return Gb("user.dll是一个文件夹。");
    case Problem::NotAStore:
      return Gb("user.dll已损坏，或者是用另一个密码加密的（文件原样保留）。");
    case Problem::ReadOnly:
      return Gb("user.dll或程序文件夹是只读的。");
    case Problem::WriteFailed:
      break;
  }
  return Gb("写入user.dll失败。");
}

std::string LoginBody(std::string_view imageCacheHost, std::string_view trimmedAccount, std::string_view digest,
                      std::string_view code) {
  std::string body = "u1=http%3A%2F%2F";
  // The host stands inside the u1 value, itself a URL, so it is encoded like the literal parts
  // around it.
  body += transport::FormEncode(imageCacheHost);
  body += "%2Fqzone%2Ftoolbar%2Floginsucc.html%3Fpara%3DblogComment";
  body += "&fp=loginerroralert&h=1&u=";
  body += transport::FormEncode(trimmedAccount);
  body += "&p=";
  // Added without encoding: the digest must hold no character that is special in a form.
  body += digest;
  body += "&verifycode=";
  body += transport::FormEncode(code);
  body += "&aid=15000101&from_ui=1";
  return body;
}

// Does not count itself as a running request: RefreshCaptcha and LogIn hold a ScopedCount around
// the call, which keeps Busy() true.
void FetchCaptcha(ui::LoginWindow& window) {
  const std::string url = transport::HostUrl(transport::Hosts().login, transport::endpoint::kCaptchaPath);
  window.captcha.SetPicture(transport::Request(url, "GET", "", ""));
}

LoginController::LoginController(ui::LoginWindow& window, gamedata::GameSession& session, AccountStore store,
                                 std::function<void()> afterLogin)
    : window_(window), session_(session), store_(std::move(store)), afterLogin_(std::move(afterLogin)) {
  connections_ += window_.captcha.leftButtonPressed.Connect([this] { RefreshCaptcha(); });
  connections_ += window_.login.clicked.Connect([this] { LogIn(); });
  connections_ += window_.code.textChanged.Connect([this] {
    // Counts bytes before trimming: the fourth character of ab12 starts the login, a fifth does
    // not.
    if (window_.code.Text().size() == kAutoLoginCodeBytes) LogIn();
  });
  connections_ += window_.account.itemChosen.Connect([this] { FillPassword(); });
  connections_ += window_.quit.clicked.Connect([] { runtime::ExitProcess(0); });
  connections_ += window_.closeRequested.Connect([](bool& refuse) { refuse = true; });
}

void LoginController::Created(SavedAccountsPrefetch* prefetch) {
  SavedAccountsPrefetch::Result saved;
  // Take waits for the worker. Without a prefetch, or when its result is already taken, the store
  // is opened here.
  if (!prefetch || !prefetch->Take(saved)) {
    saved.storeReady = store_.EnsureStore();
    saved.accounts = store_.ListAccounts();
  }
  // A store that cannot be created lists no accounts and saves none; the login itself goes on.
  if (!saved.storeReady) runtime::Diagnose("the saved accounts (user.dll) cannot be created");
  RefreshCaptcha();
  for (const std::string& account : saved.accounts) window_.account.AddItem(account);
}

void LoginController::RefreshCaptcha() {
  // A counter, not a flag: window events run during the wait, so a click can start a second
  // request inside the first, and Busy() must hold until both return.
  const runtime::ScopedCount running(requestsRunning_);
  FetchCaptcha(window_);
}

void LoginController::FillPassword() {
  const auto password = store_.FindPassword(text::Trim(window_.account.Text()));
  // An account without a saved password leaves the box as it is.
  if (password) window_.password.SetText(*password);
}

void LoginController::SaveAccount() {
  // An empty user.dll (or one deleted since the window opened) is made afresh first; when that
  // cannot be done, the save fails and its reason is told.
  const bool ensured = store_.EnsureStore();
  const AccountStore::SaveResult result =
      ensured ? store_.SaveAccount(session_.qq, session_.password) : AccountStore::SaveResult::Failed;
  if (result == AccountStore::SaveResult::Added) runtime::ShowMessage(Gb("添加用户成功"));
  if (result != AccountStore::SaveResult::Failed) return;
  runtime::ShowMessage(Gb("帐号没有保存：") + SaveProblemText(store_.FindProblem()), Gb("提示"));
}

bool LoginController::LogIn() {
  session_.password = text::Trim(window_.password.Text());
  const std::string code = text::Trim(window_.code.Text());
  const std::string digest = transport::LoginDigest(session_.password, code);
  session_.qq = window_.account.Text();

  const std::string loginName = text::Trim(session_.qq);
  const std::string body = LoginBody(transport::Hosts().imageCache, loginName, digest, code);
  const std::string url = transport::HostUrl(transport::Hosts().login, transport::endpoint::kLoginPath);
  const runtime::ScopedCount running(requestsRunning_);
  const std::string answer = transport::Request(url, "POST", "", body);

  // An empty answer lacks the text too, so it counts as a failed login.
  if (text::Find(answer, Gb("登陆成功")) == text::kNotFound) {
    runtime::ShowMessage(Gb("登陆失败，请检查是否输入正确！"), Gb("提示"));
    FetchCaptcha(window_);
    return false;
  }
  // Comes before afterLogin_, so that whatever that requests from the game service finds the
  // password bound.
  if (bindPassword_) bindPassword_(loginName, session_.password);
  if (window_.saveAccount.Checked()) SaveAccount();
  if (afterLogin_) afterLogin_();
  window_.Close();
  return true;
}

}  // namespace tallowby::app
