// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/web_helper.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <utility>

#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "text/encoding.h"
#include "ui/html_view.h"
#include "ui/qt/control_bindings.h"
#include "ui/qt/qt_text.h"
#include "ui/web_window.h"

namespace tallowby::ui::qt {

namespace {

// Runs a web window through a child process while its model stays here. ShowWebWindowsInHelper
// wraps the modal opener; for a web window it makes a WebHelperView, whose Run starts the program
// and waits in a nested event loop. Model signals go out as lines through Send, and the child's
// lines come back through ReadOutput and Receive into the model. The process's finished signal
// ends the loop. This pointer is set only once a helper has started and is cleared when Run ends.
WebHelperView* activeHelper = nullptr;

// While the helper's window is open, the client's windows take none of the user's input, as they
// would behind a modal window of the client's own: no clicks, keys, shortcuts or closing. Windows
// that open meanwhile (a message box of a timer's work) are not held.
class InputBlocker : public QObject {
 public:
  InputBlocker() {
    for (QWidget* widget : QApplication::topLevelWidgets()) held_.insert(widget);
    // A filter on the application object sees an event before its receiver does, so no window
    // needs a hook of its own.
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // Input also reaches objects that are not widgets, such as the native window behind a widget;
    // those pass and are judged when the widget gets its turn. The test also makes the cast below
    // valid.
    if (!IsUserInput(event->type()) || !receiver->isWidgetType()) return false;
    // The receiver may be a button deep inside a window, so its top-level window is looked up.
    if (!held_.contains(static_cast<QWidget*>(receiver)->window())) return false;
    // A close that is not accepted is refused; any other event taken here goes no further.
    if (event->type() == QEvent::Close) {
      event->ignore();
    } else {
      // An accepted ShortcutOverride tells Qt not to fire the shortcut but to deliver a plain key
      // press, which is swallowed here in turn.
      event->accept();
    }
    return true;
  }

 private:
  // Painting, timers and all else not listed pass, so held windows keep drawing and working.
  static bool IsUserInput(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Close:
        return true;
      default:
        return false;
    }
  }

  QSet<QWidget*> held_;
};

// An unknown word gives nothing, and Receive then drops the message.
std::optional<ui::HtmlView::LoadStep> StepFrom(const QByteArray& name) {
  using Step = ui::HtmlView::LoadStep;
  if (name == "started") return Step::Started;
  if (name == "progress") return Step::Progress;
  if (name == "finished") return Step::Finished;
  if (name == "failed") return Step::Failed;
  return std::nullopt;
}

std::string Joined(const std::vector<std::filesystem::path>& paths) {
  std::string joined;
  for (const std::filesystem::path& path : paths) joined += (joined.empty() ? "" : ", ") + path.string();
  return joined;
}

}  // namespace

// For /usr/bin this gives /usr/bin/tallowby-web, then /usr/lib/tallowby/tallowby-web. The
// directory must come without a trailing slash, as parent_path would strip just the slash.
std::vector<std::filesystem::path> WebHelperCandidates(const std::filesystem::path& exeDir) {
  return {exeDir / kWebHelperName, exeDir.parent_path() / "lib" / "tallowby" / kWebHelperName};
}

std::optional<std::filesystem::path> FindWebHelper(const std::filesystem::path& exeDir) {
  for (const std::filesystem::path& file : WebHelperCandidates(exeDir)) {
    std::error_code ignored;
    // Directories carry the execute bit too, so access alone would accept one. The error code
    // keeps a failing lookup from throwing, and the next candidate is tried.
    if (std::filesystem::is_regular_file(file, ignored) && access(file.c_str(), X_OK) == 0) return file;
  }
  return std::nullopt;
}

void ShowWebWindowsInHelper(WebHelperOptions options) {
  // The client shows no page itself: an HTML view in this process is the note that the helper is
  // missing.
  AddWidgetFactory([](ui::Control& control, QWidget* parent) -> QWidget* {
    if (!dynamic_cast<ui::HtmlView*>(&control)) return nullptr;
    auto* missing = new QLabel(FromGb(text::Gb("网页组件（tallowby-web）无法启动，不能显示网页。")), parent);
    missing->setAlignment(Qt::AlignCenter);
    return missing;
  });
  runtime::Services& services = runtime::CurrentServices();
  // The previous opener is copied into the lambda before it is replaced, and stays the way for
  // other windows and for a helper that fails. A second call would wrap the first wrapper.
  services.openModal = [inProcess = services.openModal, options = std::move(options)](ui::Window& window,
                                                                                       ui::Window* owner) {
    auto* web = dynamic_cast<ui::WebWindow*>(&window);
    if (web && !web->Closed()) {
      if (const std::optional<std::filesystem::path> program = FindWebHelper(options.exeDir)) {
        WebHelperView helper(*web, QString::fromStdString(program->string()), options);
        // False means nothing was shown yet, so falling through cannot open the window twice.
        if (helper.Run()) return;
      } else {
        runtime::Diagnose("the web window's helper " + std::string(kWebHelperName) +
                          " is not installed (looked for " + Joined(WebHelperCandidates(options.exeDir)) + ")");
      }
    }
    if (inProcess) inProcess(window, owner);
  };
}

WebHelperView::WebHelperView(ui::WebWindow& window, QString program, WebHelperOptions options)
    : model_(&window), program_(std::move(program)), options_(std::move(options)) {}

WebHelperView::~WebHelperView() {
  // The finished handler refers to local variables of Run, so it must be gone before the kill
  // below can raise that signal.
  disconnect(&process_, nullptr, this, nullptr);
  connections_.DisconnectAll();
  loadTimer_.reset();
  if (activeHelper == this) activeHelper = nullptr;
  // Only a helper that would not end is still running here.
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished();
  }
}

WebHelperView* WebHelperView::Active() { return activeHelper; }

// Returns false only before anything is shown. Once the helper has started the result is true,
// even after a crash, so the caller does not open the window again.
bool WebHelperView::Run() {
  if (!model_ || model_->Closed()) return false;
  QEventLoop loop;
  // Set by the finished handler because a quit before exec is lost: a helper that dies during the
  // setup below would otherwise leave the loop waiting forever.
  bool ended = false;
  connect(&process_, &QProcess::readyReadStandardOutput, this, &WebHelperView::ReadOutput);
  connect(&process_, &QProcess::finished, this, [this, &loop, &ended](int exitCode, QProcess::ExitStatus status) {
    ended = true;
    Finished(exitCode, status);
    loop.quit();
  });
  process_.setProgram(program_);
  process_.setArguments(options_.arguments);
  // The helper's complaints go where the client's go; its output is the channel.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start();
  if (!process_.waitForStarted()) {
    runtime::Diagnose("the web window's helper " + program_.toStdString() +
                      " cannot be started: " + process_.errorString().toStdString());
    return false;
  }
  activeHelper = this;

  ui::WebWindow& window = *model_;
  // All connections are made before the window is shown and its timer runs, so the first
  // navigation is not missed.
  connections_ += window.changed.Connect([this] { SendState(); });
  connections_ += window.browser.changed.Connect([this] { SendState(); });
  connections_ += window.browser.navigationRequested.Connect([this](const std::string& url) { SendNavigation(url); });
  connections_ += window.aboutToBeDestroyed.Connect([this] { ModelClosing(); });
  // The window's first state, then it opens; its timer ticks here, in the client.
  SendState();
  Send("show");
  window.Show();
  loadTimer_ = BindControl(window.loadTimer, nullptr, {}, this);
  {
    const InputBlocker blocker;
    if (!ended) loop.exec(QEventLoop::DialogExec);
  }
  // The handlers hold references to loop and ended, which die when this method returns.
  disconnect(&process_, nullptr, this, nullptr);
  loadTimer_.reset();
  connections_.DisconnectAll();
  activeHelper = nullptr;
  return true;
}

void WebHelperView::PressCloseBox() { Send("closebox"); }

void WebHelperView::Send(const QByteArray& command, const QList<QByteArray>& fields) {
  // A helper that has ended is no error here; its commands are dropped, and Finished reports the
  // end.
  if (process_.state() == QProcess::NotRunning) return;
  process_.write(webhelper::Encode(command, fields));
}

// Called on each change of the window or its browser, it sends just what differs from the last
// values sent. These start empty, so the first call sends both rectangles and the caption; a later
// title change sends one caption line.
void WebHelperView::SendState() {
  if (!model_) return;
  const ui::WebWindow& window = *model_;
  if (sentGeometry_ != window.Geometry()) {
    sentGeometry_ = window.Geometry();
    Send("geometry", webhelper::RectFields(*sentGeometry_));
  }
  if (sentBrowserGeometry_ != window.browser.Geometry()) {
    sentBrowserGeometry_ = window.browser.Geometry();
    Send("browser", webhelper::RectFields(*sentBrowserGeometry_));
  }
  // Sent at most once, and leaving the maximized state is not passed on.
  if (window.Maximized() && !sentMaximized_) {
    sentMaximized_ = true;
    Send("maximize");
  }
  if (sentCaption_ != window.Caption()) {
    sentCaption_ = window.Caption();
    Send("caption", {QByteArray::fromStdString(*sentCaption_)});
  }
}

// The cookies go just before the address they are for, so the helper's engine has them when its
// first request of the page leaves.
void WebHelperView::SendNavigation(const std::string& url) {
  if (options_.cookiesFor) {
    // host() leaves out scheme, port and path, which is the form cookiesFor expects.
    const std::string host = QUrl(QString::fromStdString(url)).host().toStdString();
    for (const transport::StoredCookie& cookie : options_.cookiesFor(host)) {
      Send("cookie", webhelper::CookieFields(cookie));
    }
  }
  Send("navigate", {QByteArray::fromStdString(url)});
}

// The program closed the window: the helper closes its own and ends; one that does not end in
// time is killed.
void WebHelperView::ModelClosing() {
  // The model is about to go, so the connections, the pointer and the timer binding are let go
  // while it still exists. Run goes on waiting for the process.
  connections_.DisconnectAll();
  model_ = nullptr;
  loadTimer_.reset();
  Send("close");
  // The channel closes only after pending data is written, so the close command still gets out
  // before the helper sees the end of its input.
  if (process_.state() != QProcess::NotRunning) process_.closeWriteChannel();
  // With this view as context, the timer is dropped if the view is destroyed within the five
  // seconds.
  QTimer::singleShot(kCloseWaitMs, this, [this] {
    if (process_.state() == QProcess::NotRunning) return;
    // Set before the kill, so that Finished can tell it from a crash of the helper's own.
    killedAfterClose_ = true;
    process_.kill();
  });
}

void WebHelperView::ReadOutput() {
  // One read may finish several lines or none. A line can make the model close, so Receive checks
  // the model afresh for each.
  for (const QByteArray& line : reader_.Append(process_.readAllStandardOutput())) Receive(line);
}

// Unknown commands and wrong field counts are ignored. A page report needs no model and is passed
// on even after the window has closed; the others stop there.
void WebHelperView::Receive(const QByteArray& line) {
  const std::optional<webhelper::Message> message = webhelper::Decode(line);
  if (!message) return;
  const QList<QByteArray>& fields = message->fields;
  if (message->command == "page" && fields.size() == 1) {
    emit pageReported(QString::fromUtf8(fields[0]));
    return;
  }
  if (!model_) return;
  if (message->command == "title" && fields.size() == 1) {
    // The title's bytes are handed on undecoded, unlike the page, which is read as UTF-8.
    model_->browser.ReportTitle(fields[0].toStdString());
  } else if (message->command == "step" && fields.size() == 2) {
    if (const auto step = StepFrom(fields[0])) model_->browser.ReportLoadStep(*step, fields[1].toStdString());
  } else if (message->command == "closerequest") {
    // The user's close box: the model decides, as for a window of the client's own.
    model_->RequestClose();
  }
}

void WebHelperView::Finished(int exitCode, QProcess::ExitStatus status) {
  // Output may still be waiting when the process ends; it is read first so that the last messages
  // reach the model.
  ReadOutput();
  const std::string name = program_.toStdString();
  // Tested first, because a killed process also counts as a crash exit.
  if (killedAfterClose_) {
    runtime::Diagnose("the web window's helper " + name + " did not end after its window closed and was killed");
  } else if (status == QProcess::CrashExit) {
    runtime::Diagnose("the web window's helper " + name + " crashed (signal " + std::to_string(exitCode) +
                      "); the web window is closed");
  } else if (exitCode != 0) {
    runtime::Diagnose("the web window's helper " + name + " ended with status " + std::to_string(exitCode) +
                      "; the web window is closed");
  }
}

}  // namespace tallowby::ui::qt
