// SPDX-License-Identifier: GPL-3.0-or-later
// The first path a user walks: start, log in with the captcha, see the profile and both boxes,
// with the account folder, its settings file and the avatar made.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/account_paths.h"
#include "app/account_store.h"
#include "app/start_options.h"
#include "gamedata/card_catalogue.h"
#include "profile/profile.h"
#include "runtime/pending_events.h"
#include "server/images.h"
#include "server/server_options.h"
#include "support/client_fixture.h"

namespace tallowby::e2e {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using text::Gb;

class LoginFlow : public ClientFixture {};

TEST_F(LoginFlow, FirstStartRegistersLogsInAndPreparesTheAccount) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(client.RunCreationSequence());

  ui::MainWindow& window = client.Window();
  EXPECT_EQ(window.Caption(), server::DefaultVersionText() + Gb(" - BY Orvelle[4.18]"));
  EXPECT_EQ(window.Geometry().width, 360);
  EXPECT_EQ(window.Geometry().height, 550);
  EXPECT_EQ(client.OfferedVersion(), server::DefaultVersionText()) << "the service's default is this version";
  EXPECT_EQ(client.About().VersionText(), client.OfferedVersion()) << "so the check finds no update";
  EXPECT_GT(window.secondary.themeChooser.Count(), 0) << "the catalogue's themes fill the choosers";
  EXPECT_EQ(window.secondary.themeChooser.Count(), window.stove.recipeThemeChooser.Count());
  EXPECT_TRUE(client.LoginWindow()->Closed());
  EXPECT_EQ(client.State().session.qq, "10001");
  EXPECT_EQ(client.State().session.password, "secret");
  EXPECT_TRUE(messages_.empty());

  const auto folder = dir_.Path() / "10001";
  EXPECT_EQ(ReadBytes(folder / "config.ini"),
            Gb("[10001]\r\n自动取卡=0\r\n自动偷炉=0\r\n偷炉炼卡顺序=\r\n指定偷炉号=\r\n指定偷炉炼账号=\r\n"));
  const std::string avatar = ReadBytes(folder / "10001.gif");
  EXPECT_EQ(avatar.substr(0, 4), "GIF8");
  EXPECT_EQ(window.info.avatar.Picture(), avatar);

  EXPECT_NE(window.info.nickLabel.Caption().find("(10001)"), std::string::npos);
  EXPECT_EQ(window.info.drawButton.Caption(), Gb("抽卡数：") + std::to_string(client.State().profile.randchance));
  EXPECT_EQ(window.boxes.exchangeBoxList.RowCount(), client.State().profile.slotnu);
  EXPECT_EQ(window.safeBox.safeBoxList.RowCount(), client.State().profile.coffernu);
  EXPECT_GT(client.State().exchangeBoxCount, 0) << "a new account starts with a few cards";

  // The login goes on to read the market and the stoves, which starts their timers.
  EXPECT_EQ(window.market.marketList.RowCount(), 20);
  EXPECT_EQ(window.market.nextMarketList.RowCount(), 20);
  EXPECT_EQ(window.market.marketTimer.Interval(), 1000);
  EXPECT_GT(window.stove.stoveList.RowCount(), 0);
  EXPECT_EQ(window.stove.stoveTimer.Interval(), 1000);
}

TEST_F(LoginFlow, ProfileAndBoxesShowWhatTheServiceHolds) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(client.RunCreationSequence());
  const auto& profile = client.State().profile;
  const int exchangeSlots = static_cast<int>(profile.slotnu);
  const int safeSlots = static_cast<int>(profile.coffernu);
  ASSERT_GE(exchangeSlots, 4);
  ASSERT_GE(safeSlots, 2);

  // Two catalogue cards with different ids, in known slots; every other slot empty.
  const auto& catalogue = gamedata::Catalogue();
  int low = 0, high = 0;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxCardId && !high; ++id) {
    if (catalogue.Card(id).name.empty()) continue;
    (low ? high : low) = id;
  }
  ASSERT_TRUE(low && high);
  for (int slot = 0; slot < exchangeSlots; ++slot) {
    const int id = slot == 0 ? low : slot == 3 ? high : 0;
    ASSERT_TRUE(Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(id)));
  }
  for (int slot = 0; slot < safeSlots; ++slot) {
    ASSERT_TRUE(Control("/test/card", "qq=10001&box=1&slot=" + std::to_string(slot) + "&id=" +
                                          std::to_string(slot == 1 ? low : 0)));
  }
  ASSERT_TRUE(Control("/test/money", "qq=10001&money=777"));
  ASSERT_TRUE(Control("/test/randchance", "qq=10001&randchance=3"));

  ui::MainWindow& window = client.Window();
  client.Context().refresh.Profile();
  EXPECT_EQ(window.info.moneyLabel.Caption(), "777");
  EXPECT_EQ(window.info.drawButton.Caption(), Gb("抽卡数：3"));
  EXPECT_EQ(window.info.exchangeBoxLabel.Caption(), "2/" + std::to_string(exchangeSlots));
  EXPECT_EQ(window.info.safeBoxLabel.Caption(), "1/" + std::to_string(safeSlots));
  EXPECT_EQ(gamedata::ToText(client.State().exchangeBoxFull), "0");

  const ui::ListView& box = window.boxes.exchangeBoxList;
  ASSERT_EQ(box.RowCount(), exchangeSlots);
  // Highest card id first, each row keeping its own slot; empty slots last with only 序 and 空.
  EXPECT_EQ(box.Cell(0, 0), "3");
  EXPECT_EQ(box.Cell(0, 4), std::to_string(high));
  EXPECT_EQ(box.Cell(0, 1), catalogue.Card(high).name);
  EXPECT_EQ(box.Cell(0, 2), catalogue.Card(high).price);
  EXPECT_EQ(box.Cell(0, 3), catalogue.ThemeNameOf(catalogue.Card(high)));
  EXPECT_EQ(box.Cell(0, 5), catalogue.Card(high).themeId);
  EXPECT_EQ(box.Cell(1, 0), "0");
  EXPECT_EQ(box.Cell(1, 4), std::to_string(low));
  for (int row = 2; row < exchangeSlots; ++row) {
    EXPECT_EQ(box.Cell(row, 1), Gb("空"));
    EXPECT_EQ(box.Cell(row, 2), "");
    EXPECT_EQ(box.Cell(row, 4), "");
  }
  // 序, 卡片ID and 套装ID hold values but are not shown.
  EXPECT_EQ(box.Columns()[0].width, 0);
  EXPECT_EQ(box.Columns()[4].width, 0);
  EXPECT_EQ(box.Columns()[5].width, 0);
  EXPECT_EQ(window.safeBox.safeBoxList.Cell(0, 0), "1");
  EXPECT_EQ(window.safeBox.safeBoxList.Cell(0, 4), std::to_string(low));

  // The box index: ExchangeBox slots in the service's order, then SafeBox slots, not sorted.
  ASSERT_TRUE(client.Context().refresh.BoxIndex());
  const ui::ListView& index = window.analysis.boxIndexList;
  ASSERT_EQ(index.RowCount(), exchangeSlots + safeSlots);
  for (int row = 0; row < index.RowCount(); ++row) {
    const bool exchange = row < exchangeSlots;
    const int slot = exchange ? row : row - exchangeSlots;
    EXPECT_EQ(index.Cell(row, 0), std::to_string(slot));
    EXPECT_EQ(index.Cell(row, 4), exchange ? "0" : "1");
  }
  EXPECT_EQ(index.Cell(0, 2), std::to_string(low));
  EXPECT_EQ(index.Cell(1, 2), Gb("空"));
  EXPECT_EQ(index.Cell(3, 2), std::to_string(high));
  EXPECT_EQ(index.Cell(exchangeSlots + 1, 2), std::to_string(low));

  // A full ExchangeBox raises the flag.
  for (int slot = 0; slot < exchangeSlots; ++slot) {
    ASSERT_TRUE(Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(low)));
  }
  client.Context().refresh.Profile();
  EXPECT_EQ(window.info.exchangeBoxLabel.Caption(), std::to_string(exchangeSlots) + "/" + std::to_string(exchangeSlots));
  EXPECT_EQ(gamedata::ToText(client.State().exchangeBoxFull), "1");
}

TEST_F(LoginFlow, AWrongCodeFailsWithTheMessageAndANewCaptcha) {
  app::Client& client = NewClient();
  int attempts = 0;
  loginScript = [&](ui::LoginWindow& login) {
    login.account.SetText("10001");
    login.password.SetText(" pw ");
    login.captcha.SetPicture("");
    Type(login.code, "ABCD");
    attempts = static_cast<int>(messages_.size());
    EXPECT_FALSE(login.captcha.Picture().empty()) << "a failed login fetches a new captcha";
    EXPECT_EQ(login.account.Text(), "10001") << "the boxes keep their texts";
    EXPECT_EQ(login.code.Text(), "ABCD");
    login.code.SetText("ABCDE");  // a fifth character starts nothing
    EXPECT_EQ(messages_.size(), 1u);
    login.code.SetText("ABCD");  // back to four: another attempt
    EXPECT_EQ(messages_.size(), 2u);
    login.code.SetText(kCode);  // the right code, typed in lower case works too
    EXPECT_TRUE(login.Closed());
  };
  ASSERT_TRUE(client.RunCreationSequence());
  EXPECT_EQ(attempts, 1);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].text, Gb("登陆失败，请检查是否输入正确！"));
  EXPECT_EQ(messages_[0].title, Gb("提示"));
  EXPECT_EQ(client.State().session.password, "pw");
}

TEST_F(LoginFlow, TheCodeMayBeTypedInLowerCase) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", "k7px");
  EXPECT_TRUE(client.RunCreationSequence());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(LoginFlow, SavedAccountsAreListedAndFillThePassword) {
  loginScript = TypeLogin("10001", "secret", kCode, true);
  ASSERT_TRUE(NewClient().RunCreationSequence());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Gb("添加用户成功"));

  // The next start lists the account; choosing it fills the password; saving again is silent.
  loginScript = [&](ui::LoginWindow& login) {
    ASSERT_EQ(login.account.Count(), 1);
    EXPECT_EQ(login.account.ItemText(0), "10001");
    login.account.SetText("10001");
    EXPECT_EQ(login.password.Text(), "") << "typing a saved number does not fill the password";
    login.account.ChooseItem(0);
    EXPECT_EQ(login.password.Text(), "secret");
    login.password.SetText("changed");
    login.saveAccount.SetChecked(true);
    Type(login.code, kCode);
  };
  ASSERT_TRUE(NewClient().RunCreationSequence());
  EXPECT_EQ(messages_.size(), 1u);
  app::AccountStore store(dir_.Path(), std::string(app::kDefaultStorePassword));
  EXPECT_EQ(store.ListAccounts(), std::vector<std::string>{"10001"});
  EXPECT_EQ(store.FindPassword("10001"), "changed");
}

TEST_F(LoginFlow, AStoreOpenedEarlyServesTheStartUpLoginWindowOnly) {
  const auto startWithPrefetch = [&] {
    app::ClientOptions options{dir_.Path()};
    options.savedAccounts = std::make_shared<app::SavedAccountsPrefetch>(
        app::AccountStore(dir_.Path(), std::string(app::kDefaultStorePassword)));
    client_ = std::make_unique<app::Client>(std::move(options));
    return client_->RunCreationSequence();
  };
  // The first start: the worker creates user.dll, the login saves into it.
  loginScript = TypeLogin("10001", "secret", kCode, true);
  ASSERT_TRUE(startWithPrefetch());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Gb("添加用户成功"));

  // The next start lists what the worker read; a later login window reads the store afresh, so
  // it sees an account saved after the start.
  std::vector<std::string> listed;
  loginScript = [&](ui::LoginWindow& login) {
    for (int i = 0; i < login.account.Count(); ++i) listed.push_back(login.account.ItemText(i));
    login.account.SetText("10001");
    login.password.SetText("secret");
    Type(login.code, kCode);
  };
  ASSERT_TRUE(startWithPrefetch());
  EXPECT_EQ(listed, std::vector<std::string>{"10001"});
  ASSERT_TRUE(app::AccountStore(dir_.Path(), std::string(app::kDefaultStorePassword)).SaveAccount("10002", "other") ==
              app::AccountStore::SaveResult::Added);
  client_->OpenReLogin();
  ui::LoginWindow* again = client_->LoginWindow();
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->account.Count(), 2);
  EXPECT_EQ(again->account.ItemText(1), "10002");
}

TEST_F(LoginFlow, ASecondStartKeepsTheSettingsAndTheAvatar) {
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(NewClient().RunCreationSequence());
  const auto folder = dir_.Path() / "10001";
  // Any whole picture is kept, even one the avatar host would not send now.
  const std::string kept = server::AvatarGif(10002);
  WriteBytes(folder / "10001.gif", kept);
  const std::string settings = ReadBytes(folder / "config.ini") + "x=1\r\n";
  WriteBytes(folder / "config.ini", settings);

  app::Client& again = NewClient();
  ASSERT_TRUE(again.RunCreationSequence());
  EXPECT_EQ(again.Window().info.avatar.Picture(), kept);
  EXPECT_EQ(ReadBytes(folder / "config.ini"), settings);
}

TEST_F(LoginFlow, TheCloseBoxIsRefusedAndQuitEndsTheProcess) {
  app::Client& client = NewClient();
  loginScript = [&](ui::LoginWindow& login) {
    EXPECT_FALSE(login.RequestClose());
    EXPECT_FALSE(login.Closed());
    login.quit.Click();
  };
  EXPECT_FALSE(client.RunCreationSequence());
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "10001"));
}

TEST_F(LoginFlow, ANumberTypedWithSpacesKeepsThemInTheSessionAndFolder) {
  app::Client& client = NewClient();
  loginScript = TypeLogin(" 10002 ", "pw", kCode);
  ASSERT_TRUE(client.RunCreationSequence());
  EXPECT_EQ(client.State().session.qq, " 10002 ");
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / " 10002 " / "config.ini"));
  // The service reads no account for a number with blanks; its refusal is not shown as a profile
  // of zeros (with an ExchangeBox of 0 slots, "full").
  EXPECT_EQ(client.Window().info.moneyLabel.Caption(), "");
  EXPECT_NE(client.Window().info.activityLog.Text().find(Gb("[信息]读取帐号信息失败")), std::string::npos);
  EXPECT_EQ(client.State().exchangeBoxFull, gamedata::BoxFull::kUnknown);
}

TEST_F(LoginFlow, ANumberThatIsNoAccountFailsAndWritesNothing) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("../10003", "pw", kCode);
  EXPECT_FALSE(client.RunCreationSequence());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Gb("登陆失败，请检查是否输入正确！"));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"user.dll"});
  EXPECT_FALSE(std::filesystem::exists(dir_.Path().parent_path() / "10003"));
}

TEST_F(LoginFlow, AnExpiredLoginKeepsTheDisplayAndSaysSo) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(client.RunCreationSequence());
  ui::MainWindow& window = client.Window();
  const std::string money = window.info.moneyLabel.Caption();
  const int rows = window.boxes.exchangeBoxList.RowCount();
  transport::ClearCookies();
  client.Context().refresh.Profile();
  EXPECT_EQ(window.info.moneyLabel.Caption(), money);
  EXPECT_EQ(window.boxes.exchangeBoxList.RowCount(), rows);
  EXPECT_NE(window.info.activityLog.Text().find(Gb("读取帐号信息失败")), std::string::npos);
}

TEST_F(LoginFlow, FilesThatCannotBeWrittenAreReportedOnceEachInTheLog) {
  // A plain file where the account folder goes: neither the folder, its settings nor the avatar
  // can be written.
  WriteBytes(dir_.Path() / "10001", "in the way");
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(client.RunCreationSequence());

  const std::string log = client.Window().info.activityLog.Text();
  for (const char* line : {"[信息]无法创建帐号文件夹，设置和头像不能保存。\r\n", "[信息]无法写入设置文件config.ini。\r\n",
                           "[信息]无法保存头像图片。\r\n"}) {
    const std::size_t at = log.find(Gb(line));
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(log.find(Gb(line), at + 1), std::string::npos) << "once: " << line;
  }
  EXPECT_EQ(client.Window().info.avatar.Picture().substr(0, 4), "GIF8") << "the fetched avatar is still shown";
  EXPECT_EQ(ReadBytes(dir_.Path() / "10001"), "in the way");
}

TEST_F(LoginFlow, LoggingInAgainWhileALoginStillWaitsKeepsThatLoginAlive) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(client.RunCreationSequence());

  client.Window().menus.trayMenu.Choose("重新登录");
  ui::LoginWindow* first = client.LoginWindow();
  ASSERT_NE(first, nullptr);
  ASSERT_FALSE(first->Closed());
  first->account.SetText("10001");
  first->password.SetText("secret");

  // While the first login waits for its answer, the user logs in with the button (which closes the
  // window) and at once asks for a login window again.
  bool nestedDone = false;
  const runtime::PendingEventsHook previous = runtime::SetPendingEventsHook([&] {
    if (nestedDone) return;
    nestedDone = true;
    first->login.Click();
    EXPECT_TRUE(first->Closed());
    client.Window().menus.trayMenu.Choose("重新登录");
  });
  first->code.SetText(kCode);
  runtime::SetPendingEventsHook(previous);

  ASSERT_TRUE(nestedDone);
  EXPECT_TRUE(first->Closed());
  ASSERT_NE(client.LoginWindow(), nullptr);
  EXPECT_NE(client.LoginWindow(), first) << "a fresh window for the second request";
  EXPECT_FALSE(client.LoginWindow()->Closed());
  EXPECT_EQ(client.State().session.qq, "10001");
}

// The program that runs the game service in its own process hands it the password of every
// successful login (PasswordBinderFor): the first one of a number binds it there.
class EmbeddedServiceLogin : public ClientFixture {
 protected:
  // One start of a program as far as its login as `qq`; true when the login succeeded. `binds`:
  // the program runs this service (else it is another program on the same machine).
  bool StartAndLogIn(const std::string& qq, const std::string& password, bool binds = true,
                     const std::string& code = kCode) {
    app::ClientOptions options{dir_.Path()};
    if (binds) options.bindPassword = app::PasswordBinderFor(server_.get());
    client_ = std::make_unique<app::Client>(std::move(options));
    loginScript = TypeLogin(qq, password, code);
    transport::ClearCookies();
    messages_.clear();
    return client_->RunCreationSequence();
  }

  bool Refused() const {
    return messages_.size() == 1 && messages_[0].text == Gb("登陆失败，请检查是否输入正确！");
  }
};

TEST_F(EmbeddedServiceLogin, TheFirstLoginBindsItsPasswordAndAnotherIsRefusedLater) {
  struct Case {
    const char* name;
    std::string first;  // typed at the first login
    std::string later;  // typed at a later one
    bool laterLogsIn;
  };
  const Case cases[] = {
      {"another password", "secret", "other", false},
      {"the same password", "secret", "secret", true},
      {"a letter's case", "secret", "Secret", false},
      {"Chinese, another", Gb("魔卡密码"), Gb("魔卡密玛"), false},
      {"Chinese, the same", Gb("魔卡密码"), Gb("魔卡密码"), true},
      {"spaces around are not part of it", "  secret ", "secret", true},
  };
  std::int64_t qq = 20001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string number = std::to_string(qq++);
    ASSERT_TRUE(StartAndLogIn(number, c.first)) << "a new number is registered at its first login";
    EXPECT_EQ(StartAndLogIn(number, c.later), c.laterLogsIn);
    EXPECT_EQ(Refused(), !c.laterLogsIn);
    // Another program on the machine, which only knows the service's address.
    EXPECT_EQ(StartAndLogIn(number, c.later, false), c.laterLogsIn) << "the service itself checks it";
  }
}

TEST_F(EmbeddedServiceLogin, OnlyASuccessfulLoginBindsAndTheAccountsFilesAreItsOwners) {
  const mode_t savedMask = ::umask(022);
  EXPECT_FALSE(StartAndLogIn("20001", "typo", true, "ZZZZ")) << "a wrong code";
  EXPECT_TRUE(StartAndLogIn("20001", "secret"));
  ::umask(savedMask);
  EXPECT_FALSE(StartAndLogIn("20001", "typo"));
  EXPECT_TRUE(Refused());

  struct stat info {};
  ASSERT_EQ(::stat(app::AccountFolder(dir_.Path(), "20001").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u) << "the account folder";
  ASSERT_EQ(::stat((dir_.Path() / app::kAccountStoreFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "user.dll";
}

TEST_F(EmbeddedServiceLogin, AProgramUsingAServiceElsewhereBindsNothing) {
  ASSERT_TRUE(StartAndLogIn("20001", "secret", false));
  EXPECT_TRUE(StartAndLogIn("20001", "other", false)) << "that service keeps its own accounts";
}

}  // namespace
}  // namespace tallowby::e2e
