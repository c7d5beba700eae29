// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/qt_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "ui/controls.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {

namespace {

MessageBoxRunner& Runner() {
  static MessageBoxRunner runner;
  return runner;
}

struct Entry {
  QPointer<WindowView> view;
  runtime::Connection closing;
};

// Views are deleted through this registry only; the map is never destroyed, so a view left at
// exit is not deleted after QApplication is gone.
std::map<const Window*, Entry>& Views() {
  static auto* views = new std::map<const Window*, Entry>();
  return *views;
}

void Forget(const Window& window, bool now) {
  auto& views = Views();
  const auto it = views.find(&window);
  if (it == views.end()) return;
  Entry entry = it->second;
  views.erase(it);
  if (!entry.view) return;
  if (now) {
    entry.closing.Disconnect();
    delete entry.view.data();
  } else {
    // The close may come from inside one of the view's own widget handlers.
    entry.view->deleteLater();
  }
}

void OpenView(Window& window, Window* owner, bool modal) {
  if (window.Closed()) return;
  WindowView& view = ViewFor(window);
  // An owner that has no view yet has never been on screen (the main window during the start-up
  // login): there is nothing to stay in front of, and building its widgets now would only delay
  // this window.
  if (owner) view.SetOwner(FindView(*owner));
  if (modal) {
    view.ExecModal();
  } else {
    view.Show();
  }
}

}  // namespace

void InstallQtServices() {
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(AppIcon());
  runtime::Services& services = runtime::CurrentServices();
  services.messageBox = ShowQtMessage;
  // The core's pauses are short and meant to block the operation that asks for them.
  services.sleep = [](int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  services.openModal = [](Window& window, Window* owner) { OpenView(window, owner, true); };
  services.open = [](Window& window, Window* owner) { OpenView(window, owner, false); };
  services.post = [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  };
  services.screenSize = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? runtime::ScreenSize{screen->size().width(), screen->size().height()} : runtime::ScreenSize{};
  };
  // Window events run only on the GUI thread; a request made on another thread just waits.
  runtime::SetPendingEventsHook([] {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
  });
}

void InstallProcessEnd(std::function<void()> beforeEnd, std::function<void(int)> end) {
  runtime::CurrentServices().exitProcess = [beforeEnd = std::move(beforeEnd), end = std::move(end)](int code) {
    ReleaseAllViews();
    if (beforeEnd) beforeEnd();
    std::fflush(nullptr);
    if (end) {
      end(code);
    } else {
      std::_Exit(code);
    }
  };
}

MessageBoxRunner SetMessageBoxRunner(MessageBoxRunner runner) { return std::exchange(Runner(), std::move(runner)); }

void ShowQtMessage(const std::string& text, const std::string& title) {
  // A box without a title gets an empty one rather than the program's name. (On X11 and Windows
  // the platform itself still captions an untitled window with the application name.)
  QMessageBox box(QMessageBox::NoIcon, FromGbLines(title), FromGbLines(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setWindowIcon(AppIcon());
  if (Runner()) {
    Runner()(box);
  } else {
    box.exec();
  }
}

WindowView& ViewFor(Window& window) {
  if (WindowView* view = FindView(window)) return *view;
  auto* view = new WindowView(window);
  const runtime::Connection closing = window.aboutToBeDestroyed.Connect([&window] { Forget(window, false); });
  Views()[&window] = Entry{view, closing};
  return *view;
}

WindowView* FindView(const Window& window) {
  const auto it = Views().find(&window);
  return it == Views().end() ? nullptr : it->second.view.data();
}

void ReleaseView(const Window& window) { Forget(window, true); }

void ReleaseAllViews() {
  while (!Views().empty()) Forget(*Views().begin()->first, true);
}

}  // namespace tallowby::ui::qt
