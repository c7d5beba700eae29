// SPDX-License-Identifier: GPL-3.0-or-later
// The client's side of the web window's helper program, without the browser engine: the channel's
// messages, where the helper is looked for, what the client hands it and in which order, a helper
// that ends badly, and a missing helper. Stand-in helpers are shell scripts named tallowby-web.

#include "ui/qt/web_helper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/web_window_controller.h"
#include "gamedata/game_context.h"
#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "stoves/stove_controller.h"
#include "settings/scratch_dir.h"
#include "support/recorded_services.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "ui/main_window.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/web_helper_protocol.h"
#include "ui/qt/window_view.h"
#include "ui/web_window.h"

namespace tallowby::ui::qt {
namespace {

using webhelper::Decode;
using webhelper::Encode;
using webhelper::Message;

// A message is one line: a name, then fields set apart by single spaces, with special bytes
// escaped as % and two hex digits. An empty field is a lone %, so a message with no fields differs
// from one with a single empty field, and a real percent sign becomes %25.
TEST(WebHelperProtocol, FieldsOfAnyBytesSurviveALineAndBrokenLinesAreRefused) {
  const std::string gbTitle = text::Gb("魔法卡片商城 100%");
  const std::vector<QList<QByteArray>> fieldLists = {
      {},
      {""},
      {"a b", "", "line\nend", "tab\there"},
      {QByteArray::fromStdString(gbTitle)},
      {"%", "%25", "+", "uin=o0010001; skey=@aB3"},
  };
  for (const QList<QByteArray>& fields : fieldLists) {
    QByteArray line = Encode("caption", fields);
    ASSERT_TRUE(line.endsWith('\n'));
    // Decode takes the line without its end, which is how LineReader hands lines over.
    line.chop(1);
    EXPECT_EQ(line.count('\n'), 0);
    EXPECT_EQ(Decode(line), (Message{"caption", fields})) << line.toStdString();
  }
  // In order: no name, an empty name, a field left bare between two spaces, an escape cut short,
  // one that is not hex, and a percent sign with nothing after it.
  for (const char* broken : {"", " title", "title  x", "title %4", "title %zz", "title a%"}) {
    EXPECT_FALSE(Decode(broken).has_value()) << broken;
  }
}

TEST(WebHelperProtocol, RectanglesAndCookiesComeBackAsSent) {
  // A window can start left of the screen's origin, so the sign must survive.
  const ui::Rect rect{-3, 0, 1280, 780};
  EXPECT_EQ(webhelper::RectFrom(webhelper::RectFields(rect)), rect);
  EXPECT_FALSE(webhelper::RectFrom({"1", "2", "3"}).has_value());
  EXPECT_FALSE(webhelper::RectFrom({"1", "2", "3", "x"}).has_value());

  // The value holds a space and a semicolon, the characters most likely to break a line of fields
  // or a cookie header.
  transport::StoredCookie cookie{"game.example", true, "/card", true, true, 1893456000, "skey", "@a b;c"};
  const auto back = webhelper::CookieFrom(webhelper::CookieFields(cookie));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->domain, cookie.domain);
  EXPECT_EQ(back->includeSubdomains, cookie.includeSubdomains);
  EXPECT_EQ(back->path, cookie.path);
  EXPECT_EQ(back->secure, cookie.secure);
  EXPECT_EQ(back->httpOnly, cookie.httpOnly);
  EXPECT_EQ(back->expires, cookie.expires);
  EXPECT_EQ(back->name, cookie.name);
  EXPECT_EQ(back->value, cookie.value);
  // Both lists have the right number of fields, so it is the content that gets them refused: here
  // an empty name, below an expiry that is not a number.
  EXPECT_FALSE(webhelper::CookieFrom({"host", "0", "/", "0", "0", "0", "", "v"}).has_value());  // no name
  EXPECT_FALSE(webhelper::CookieFrom({"host", "0", "/", "0", "0", "soon", "n", "v"}).has_value());
}

TEST(WebHelperProtocol, TheReaderJoinsPiecesAndDropsALineOverItsLimit) {
  // The limit is 8 bytes and "title a" has 7. The "na" left after the last line end waits for the
  // next piece and becomes "nav".
  webhelper::LineReader reader(8);
  EXPECT_TRUE(reader.Append("ti").empty());
  EXPECT_EQ(reader.Append("tle a\nshow\nna"), (std::vector<QByteArray>{"title a", "show"}));
  EXPECT_EQ(reader.Append("v\n"), std::vector<QByteArray>{"nav"});
  // Seven bytes fit; the next piece takes the unfinished line over 8. Everything up to its line
  // end is thrown away, "def" included, and reading resumes with "close".
  EXPECT_TRUE(reader.Append("0123456").empty());
  EXPECT_TRUE(reader.Append("789abc").empty());   // over the limit: this line is dropped
  EXPECT_EQ(reader.Append("def\nclose\n"), std::vector<QByteArray>{"close"});
}

TEST(WebHelper, IsLookedForBesideTheProgramThenInItsLibraryFolder) {
  const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "no-web-helper-here";
  // The candidates are listed whether or not they exist. From /usr/bin the second would be
  // /usr/lib/tallowby/tallowby-web.
  EXPECT_EQ(WebHelperCandidates(nowhere),
            (std::vector<std::filesystem::path>{nowhere / "tallowby-web",
                                                nowhere.parent_path() / "lib" / "tallowby" / "tallowby-web"}));
  EXPECT_FALSE(FindWebHelper(nowhere).has_value());
}

TEST(WebHelper, TheHelperProgramAnswersHelpAndRefusesWhatItDoesNotKnow) {
  const QString program = QString::fromStdString((std::filesystem::path(TALLOWBY_WEB_HELPER_DIR) / "tallowby-web").string());
  QProcess help;
  help.start(program, {"--help"});
  // False if the program never started or is still running after 30 seconds, so the exit code
  // below is a real one.
  ASSERT_TRUE(help.waitForFinished(30000));
  EXPECT_EQ(help.exitCode(), 0);
  const QString text = QString::fromUtf8(help.readAllStandardOutput());
  EXPECT_TRUE(text.startsWith("Usage: tallowby-web")) << text.toStdString();
  EXPECT_TRUE(text.contains("standard input"));

  QProcess wrong;
  wrong.start(program, {"--page", "http://example.invalid/"});
  ASSERT_TRUE(wrong.waitForFinished(30000));
  EXPECT_EQ(wrong.exitCode(), 2);
  EXPECT_TRUE(wrong.readAllStandardError().contains("unknown option"));
}

// The client with the web window's controller, the Qt services and the helper looked for in a
// scratch folder, where each test puts its stand-in.
class WebHelperClient : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHosts_ = transport::Hosts();
    transport::SetHosts(transport::HostConfigForServer("127.0.0.1:8123"));
    InstallQtServices();
    WebHelperOptions options;
    // The folder beside the program is the first place searched, so a script from WriteHelper is
    // found there.
    options.exeDir = scratch_.Path();
    // Notes the host asked for and returns two cookies, the second marked HTTP-only, so that a
    // test can follow both to the helper.
    options.cookiesFor = [this](std::string_view host) {
      hostsAsked_.emplace_back(host);
      return std::vector<transport::StoredCookie>{{"127.0.0.1", false, "/", false, false, 0, "uin", "o0010001"},
                                                  {"127.0.0.1", false, "/", false, true, 0, "skey", "@Secret+1"}};
    };
    ShowWebWindowsInHelper(std::move(options));
    savedSink_ = runtime::SetDiagnosticSink([this](const std::string& line) { diagnostics_.push_back(line); });
    // Set here, after the controllers were constructed. The replacements only note that a read was
    // asked for and in which order.
    context_.refresh.profile = [this] { reads_.push_back("profile"); };
    context_.refresh.stoves = [this] { reads_.push_back("stoves"); };
  }
  void TearDown() override {
    ReleaseAllViews();
    // Widgets released with deleteLater go away only when their event is delivered. No loop runs
    // any more, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runtime::SetDiagnosticSink(savedSink_);
    transport::SetHosts(savedHosts_);
  }

  // A stand-in helper: `body` runs in sh with its arguments in "$@".
  void WriteHelper(const std::string& body) {
    const std::filesystem::path file = scratch_.Path() / "tallowby-web";
    // The temporary stream closes at the end of the statement. A script still open for writing
    // could not be run.
    std::ofstream(file) << body;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  std::filesystem::path Recorded(const char* name) const { return scratch_.Path() / name; }
  std::vector<std::string> RecordedLines(const char* name) const {
    std::vector<std::string> lines;
    // A file that was never written reads as no lines.
    std::ifstream in(Recorded(name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Diagnosed(const std::string& part) const {
    for (const std::string& line : diagnostics_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Opens the web window from its menu item; `whileOpen` runs once the wait has begun.
  void OpenWebWindow(std::function<void()> whileOpen = {}) {
    // Choose does not return before the web window is gone, so the callback is queued first and
    // runs inside that wait.
    if (whileOpen) QTimer::singleShot(0, std::move(whileOpen));
    main_.stove.refineMenu.Choose(ui::RefineMenuItem::kOpenWebWindow);
  }

  testing::RecordedServices services_;
  tallowby::testing::ScratchDir scratch_;
  transport::HostConfig savedHosts_;
  runtime::DiagnosticSink savedSink_;
  // The context refers to the window's log, and both controllers refer to the context. They are
  // declared in that order and destroyed in reverse.
  ui::MainWindow main_;
  gamedata::GameContext context_{main_.info.activityLog};
  app::WebWindowController controller_{context_};
  // The owner of the menu 炼卡, whose item 打开网页窗口 opens the window.
  stoves::StoveController stoves_{main_.tabs1, main_.stove, main_.info.selfRefreshTimer, context_};
  std::vector<std::string> reads_;
  std::vector<std::string> diagnostics_;
  std::vector<std::string> hostsAsked_;
};

// Records its arguments and every line it is sent; answers the navigation with a title, then
// asks to close as the user's close box would, and ends when told to close.
constexpr char kRecordingHelper[] = R"sh(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args"
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$dir/input"
  case "$line" in
    navigate*) printf '%s\n' 'step started %' 'title %C4%A7%B7%A8' 'step finished %C4%A7%B7%A8' 'closerequest' ;;
    close) exit 0 ;;
  esac
done
exit 0
)sh";

TEST_F(WebHelperClient, HandsTheWindowCookiesAndAddressThroughThePipeAndFollowsWhatTheHelperReports) {
  WriteHelper(kRecordingHelper);
  QWidget before;
  before.show();
  bool closeRefused = false;
  bool laterWindowHeld = true;
  // The checks run while the script is still going; the flags carry the results out to be tested
  // after the wait.
  OpenWebWindow([&] {
    ASSERT_NE(WebHelperView::Active(), nullptr);
    // The client's windows take no input while the helper's window is open; one opened meanwhile
    // (a message box, say) does.
    QCloseEvent close;
    // A refused close event is the sign that the window is blocked. It is sent directly, so the
    // answer is there at once.
    QApplication::sendEvent(&before, &close);
    closeRefused = !close.isAccepted() && before.isVisible();
    // Created after the helper's window opened, so it is not among the windows being held.
    QWidget later;
    later.show();
    QCloseEvent laterClose;
    QApplication::sendEvent(&later, &laterClose);
    laterWindowHeld = !laterClose.isAccepted();
  });

  EXPECT_TRUE(closeRefused);
  EXPECT_FALSE(laterWindowHeld);
  EXPECT_EQ(WebHelperView::Active(), nullptr);
  ui::WebWindow* window = controller_.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Closed());
  // The script's title bytes C4 A7 B7 A8 are these two characters in the GB encoding, so the
  // caption arrives unconverted.
  EXPECT_EQ(window->Caption(), text::Gb("魔法"));
  EXPECT_EQ(reads_, (std::vector<std::string>{"profile", "stoves"}));
  EXPECT_EQ(hostsAsked_, std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(diagnostics_.empty());

  // The sizes follow the screen: with a height of 800 the window gets 780 and the browser 760.
  const runtime::ScreenSize screen = runtime::PrimaryScreenSize();
  const std::string width = std::to_string(screen.width);
  // Order matters here: the cookies come before the navigation, so the first request can already
  // carry them. The second caption follows the title the helper reported, and "close" answers its
  // closerequest.
  const std::vector<std::string> expected = {
      "geometry 0 0 " + width + " " + std::to_string(screen.height - 20),
      "browser 0 0 " + width + " " + std::to_string(screen.height - 40),
      "maximize",
      "caption %",
      "show",
      "cookie 127.0.0.1 0 %2F 0 0 0 uin o0010001",
      "cookie 127.0.0.1 0 %2F 0 1 0 skey %40Secret%2B1",
      "navigate http%3A%2F%2F127.0.0.1%3A8123%2Fcard%2Findex.html%3Fg_secFrame%3D2%26mallno%3D210020000%26mallid%3D0%26mallsn%3D1900",
      "caption %C4%A7%B7%A8",
      "close",
  };
  // In the args file, printf called without arguments still writes one blank line, which is why a
  // single empty line also passes below.
  EXPECT_EQ(RecordedLines("input"), expected);
  // The cookies never reach the command line.
  EXPECT_TRUE(RecordedLines("args").empty() || RecordedLines("args") == std::vector<std::string>{""});
}

TEST_F(WebHelperClient, AHelperThatEndsBadlyIsLoggedAndTheAccountIsStillReadAgain) {
  struct Case {
    const char* what;
    std::string helper;
    std::string logged;
  };
  // $$ is the shell's own process id, so these scripts kill themselves. Signal 11 is SEGV and 9 is
  // KILL.
  const std::vector<Case> cases = {
      {"ends at once with a status", "#!/bin/sh\nexit 3\n", "ended with status 3"},
      {"crashes once the page is asked for", "#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in navigate*) kill -SEGV $$ ;; esac\ndone\n",
       "crashed (signal 11)"},
      {"is killed", "#!/bin/sh\nkill -KILL $$\n", "crashed (signal 9)"},
  };
  for (const Case& c : cases) {
    WriteHelper(c.helper);
    // Emptied for each case, or the records of the case before could satisfy the checks.
    reads_.clear();
    diagnostics_.clear();
    OpenWebWindow();
    EXPECT_TRUE(Diagnosed(c.logged)) << c.what << (diagnostics_.empty() ? "" : ": " + diagnostics_.front());
    EXPECT_EQ(reads_, (std::vector<std::string>{"profile", "stoves"})) << c.what;
    ASSERT_NE(controller_.Window(), nullptr);
    EXPECT_TRUE(controller_.Window()->Closed()) << c.what;
  }
}

TEST_F(WebHelperClient, AHelperThatDoesNotEndWhenItsWindowClosesIsKilled) {
  // Asks to close at once and then never reads its input, so it misses the order to end. With
  // exec, sleep takes over the shell's process, and killing that process leaves nothing behind.
  WriteHelper("#!/bin/sh\nprintf '%s\\n' closerequest\nexec sleep 60\n");
  OpenWebWindow();
  EXPECT_TRUE(Diagnosed("did not end after its window closed and was killed"));
  EXPECT_EQ(reads_, (std::vector<std::string>{"profile", "stoves"}));
}

TEST_F(WebHelperClient, WithoutAHelperThatRunsTheWindowOpensHereAndSaysItCannotShowThePage) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string logged;
  };
  // The first case must come first, while the scratch folder is still empty. In the second the
  // file exists and is executable, but the interpreter it names does not, so starting it fails.
  const std::vector<Case> cases = {
      {"not installed", [] {}, "is not installed"},
      {"cannot be started", [this] { WriteHelper("#!/nonexistent/interpreter\n"); }, "cannot be started"},
  };
  for (const Case& c : cases) {
    c.prepare();
    reads_.clear();
    diagnostics_.clear();
    QString shown;
    // With no helper the window gets a view in this process. The callback reads its text and then
    // asks it to close, which ends the wait.
    OpenWebWindow([&] {
      ui::WebWindow* window = controller_.Window();
      ASSERT_NE(window, nullptr);
      WindowView* view = FindView(*window);
      ASSERT_NE(view, nullptr);
      // If the browser's place is not a label, the text stays empty and the check below fails.
      if (auto* label = qobject_cast<QLabel*>(view->WidgetFor(window->browser))) shown = label->text();
      window->RequestClose();
    });
    EXPECT_TRUE(shown.contains(FromGb(text::Gb("无法启动，不能显示网页")))) << c.what;
    EXPECT_TRUE(Diagnosed(c.logged)) << c.what;
    EXPECT_EQ(reads_, (std::vector<std::string>{"profile", "stoves"})) << c.what;
  }
}

}  // namespace
}  // namespace tallowby::ui::qt

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, since that is when Qt picks its platform.
  // Helper processes inherit it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lives until the tests have run, because widgets, timers and QProcess need it.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
