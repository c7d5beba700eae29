// SPDX-License-Identifier: GPL-3.0-or-later
// tallowby-web: the web window of tallowby in a process of its own. The client starts it for each
// web window and hands it, on standard input, the window's state, the login's cookies and the
// address to load (ui/qt/web_helper_protocol.h); it shows the window with the browser engine,
// reports the page's titles and load steps on standard output, and ends when the window closes or
// its input ends. Everything the engine takes goes with this process.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "transport/cookies.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/web/html_view_widget.h"
#include "ui/qt/web_engine_setup.h"
#include "ui/qt/web_helper_protocol.h"
#include "ui/qt/window_view.h"
#include "ui/web_window.h"

namespace {

using namespace tallowby;
namespace webhelper = ui::qt::webhelper;

constexpr char kHelp[] =
    "Usage: tallowby-web [--report-page]\n"
    "\n"
    "The web window of tallowby (the game's mall page in a browser), run by tallowby for each web\n"
    "window in a process of its own, so that the browser engine's memory goes when the window\n"
    "closes and a crash of the engine ends only this process. It is not meant to be started by hand:\n"
    "it reads the window's place, the login's cookies and the address to load from standard input,\n"
    "one message a line, and writes the page's titles and load steps to standard output. It ends\n"
    "when its window is closed or its standard input ends.\n"
    "\n"
    "  --report-page   test mode: after each page has loaded, write the page's HTML as well\n"
    "  -h, --help      show this text and exit\n"
    "\n"
    "Environment: as root QTWEBENGINE_DISABLE_SANDBOX=1, and without /dev/dri or with\n"
    "QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu, unless already set.\n"
    "\n"
    "tallowby is free software under the GNU General Public License, version 3 or later.\n";

const char* StepName(ui::HtmlView::LoadStep step) {
  switch (step) {
    case ui::HtmlView::LoadStep::Started:
      return "started";
    case ui::HtmlView::LoadStep::Progress:
      return "progress";
    case ui::HtmlView::LoadStep::Finished:
      return "finished";
    case ui::HtmlView::LoadStep::Failed:
      return "failed";
  }
  return "progress";
}

// The pipe to the client. Both ends are kept on descriptors of their own, closed on exec: the
// engine's processes get neither the cookies nor the channel, and whatever a library prints on
// standard output lands on standard error instead of in the channel.
class Channel {
 public:
  Channel() {
    in_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    out_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
      dup2(nothing, STDIN_FILENO);
      close(nothing);
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~Channel() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool Usable() const { return in_ >= 0 && out_ >= 0; }
  int InputDescriptor() const { return in_; }

  // Reads once (blocking unless the descriptor is not); false at the end of input or on an error.
  bool Read(std::vector<QByteArray>& lines) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(in_, buffer, sizeof buffer);
      if (got > 0) {
        lines = reader_.Append(QByteArray(buffer, static_cast<qsizetype>(got)));
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        lines.clear();
        return true;
      }
      return false;
    }
  }

  // False once the client is gone.
  bool Send(const QByteArray& command, const QList<QByteArray>& fields = {}) {
    const QByteArray line = webhelper::Encode(command, fields);
    qsizetype done = 0;
    while (!broken_ && done < line.size()) {
      const ssize_t wrote = write(out_, line.constData() + done, static_cast<size_t>(line.size() - done));
      if (wrote > 0) {
        done += wrote;
      } else if (wrote < 0 && errno == EINTR) {
        continue;
      } else {
        broken_ = true;
      }
    }
    return !broken_;
  }

 private:
  int in_ = -1;
  int out_ = -1;
  bool broken_ = false;
  webhelper::LineReader reader_;
};

// The window as the client describes it: a model of the same kind, shown by the same view code
// as any window of the client's.
class Helper {
 public:
  Helper(Channel& channel, bool reportPage) : channel_(channel), reportPage_(reportPage) {
    // The load is the client's: its timer says when.
    window_.loadTimer.SetInterval(0);
    connections_ += window_.closeRequested.Connect([this](bool& refuse) {
      if (closeOrdered_) return;
      // The client decides, as it does for its own windows.
      refuse = true;
      Report("closerequest");
    });
    ui::HtmlView& browser = window_.browser;
    connections_ += browser.titleChanged.Connect([this] { Report("title", {Bytes(window_.browser.Title())}); });
    connections_ += browser.loadStep.Connect([this](ui::HtmlView::LoadStep step) {
      Report("step", {StepName(step), Bytes(window_.browser.Title())});
      if (reportPage_ && step == ui::HtmlView::LoadStep::Finished) ReportPage();
    });
  }

  // The cookies handed for the next navigation; the client picked them for its host.
  std::vector<transport::StoredCookie> TakeCookies(std::string_view) { return std::exchange(cookies_, {}); }

  // Applies the client's messages until the window's first state is complete; false when the
  // input ended first.
  bool ReadFirstState() {
    std::vector<QByteArray> lines;
    while (!shown_) {
      if (!channel_.Read(lines)) return false;
      for (const QByteArray& line : lines) Apply(line);
    }
    return true;
  }

  void RunWindow() {
    const int input = channel_.InputDescriptor();
    fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
    QSocketNotifier notifier(input, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [this, &notifier] {
      std::vector<QByteArray> lines;
      if (!channel_.Read(lines)) {
        // The client is gone: nobody waits for this window any more.
        notifier.setEnabled(false);
        CloseWindow();
        return;
      }
      for (const QByteArray& line : lines) Apply(line);
    });
    if (!window_.Closed()) ui::qt::ViewFor(window_).ExecModal();
  }

 private:
  static QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

  void Report(const QByteArray& command, const QList<QByteArray>& fields = {}) {
    if (!channel_.Send(command, fields)) CloseWindow();
  }

  void ReportPage() {
    ui::qt::WindowView* view = ui::qt::FindView(window_);
    auto* browser = view ? qobject_cast<ui::qt::HtmlViewWidget*>(view->WidgetFor(window_.browser)) : nullptr;
    if (!browser || !browser->View()) return;
    browser->View()->page()->toHtml([this](const QString& html) { Report("page", {html.toUtf8()}); });
  }

  void CloseWindow() {
    closeOrdered_ = true;
    window_.Close();
  }

  void Apply(const QByteArray& line) {
    const std::optional<webhelper::Message> message = webhelper::Decode(line);
    if (!message) return;
    const QByteArray& command = message->command;
    const QList<QByteArray>& fields = message->fields;
    if (command == "geometry") {
      if (const auto rect = webhelper::RectFrom(fields)) {
        window_.Move(rect->x, rect->y);
        window_.Resize(rect->width, rect->height);
      }
    } else if (command == "browser") {
      if (const auto rect = webhelper::RectFrom(fields)) window_.browser.SetGeometry(*rect);
    } else if (command == "maximize") {
      window_.Maximize();
    } else if (command == "caption" && fields.size() == 1) {
      window_.SetCaption(fields[0].toStdString());
    } else if (command == "show") {
      // The view exists from here on, so a navigation reaches its browser.
      shown_ = true;
      ui::qt::ViewFor(window_);
    } else if (command == "cookie") {
      if (auto cookie = webhelper::CookieFrom(fields)) cookies_.push_back(std::move(*cookie));
    } else if (command == "navigate" && fields.size() == 1 && shown_) {
      window_.browser.Navigate(fields[0].toStdString());
    } else if (command == "close") {
      CloseWindow();
    } else if (command == "closebox") {
      if (ui::qt::WindowView* view = ui::qt::FindView(window_); view && view->Widget()) view->Widget()->close();
    }
  }

  Channel& channel_;
  bool reportPage_;
  ui::WebWindow window_;
  std::vector<transport::StoredCookie> cookies_;
  runtime::Connections connections_;
  bool shown_ = false;
  bool closeOrdered_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bool reportPage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (argument == "--report-page") {
      reportPage = true;
      continue;
    }
    std::cerr << "tallowby-web: unknown option '" << argument << "' (see tallowby-web --help)\n";
    return 2;
  }

  Channel channel;
  if (!channel.Usable()) {
    std::cerr << "tallowby-web: no standard input or output to talk to tallowby on\n";
    return 2;
  }
  // A client that went away shows as a failed write, not as a signal that ends this process.
  std::signal(SIGPIPE, SIG_IGN);
  ui::qt::PrepareWebEngineEnvironment();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  // The same application as the client's windows, for the desktop's task list.
  QApplication::setApplicationName("Tallowby");
  QApplication::setQuitOnLastWindowClosed(false);

  Helper helper(channel, reportPage);
  ui::qt::RegisterHtmlViewWidgets([&helper](std::string_view host) { return helper.TakeCookies(host); });
  if (helper.ReadFirstState()) helper.RunWindow();
  ui::qt::ReleaseAllViews();
  // The view of a closed window goes with deleteLater; its page must go before the engine does.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
