#pragma once
// The Qt view of an HtmlView model: a Chromium-based QWebEngineView in a private, off-the-record
// profile (nothing the page stores reaches the disk). Before each navigation the profile gets the
// cookies the program's own HTTP stack would send to the page's host, so the game's pages open as
// the logged-in account; the view reports load steps and titles back to the model.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "runtime/signal.h"
#include "ui/html_view.h"

class QWebEngineProfile;

namespace tallowby::ui::qt {

class HtmlViewWidget : public QWidget {
  Q_OBJECT
 public:
  HtmlViewWidget(ui::HtmlView& model, QWidget* parent);
  ~HtmlViewWidget() override;

  QWebEngineView* View() const { return view_; }
  QWebEngineProfile* Profile() const { return profile_; }

  // How long a navigation waits for the profile to confirm the cookies it was given.
  static constexpr int kCookieWaitMs = 2000;

 private:
  void Navigate(const std::string& url);
  void HandCookies(const QUrl& url);
  void CookieAdded(const QString& name);
  void LoadPending();
  void Report(ui::HtmlView::LoadStep step);
  void ModelGone();

  ui::HtmlView* model_;
  QWebEngineProfile* profile_;
  QPointer<QWebEngineView> view_;
  QUrl pendingUrl_;
  QSet<QString> awaitedCookies_;
  QTimer cookieWait_;
  runtime::Connections connections_;
};

// What the engine needs before the application object exists, given what the user has set (a
// variable set by the user is never changed). Names and values to set, in order.
struct EnvironmentSetting {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentSetting&) const = default;
};
struct WebEngineHost {
  bool runningAsRoot = false;
  bool hasGpuDevice = false;
  bool offscreen = false;  // QT_QPA_PLATFORM=offscreen
};
std::vector<EnvironmentSetting> WebEngineEnvironment(const WebEngineHost& host,
                                                     const std::function<bool(const char* name)>& isSet);

// Call once, before the QApplication is made: sets the environment above and the attributes the
// engine needs, and makes every HtmlView model shown from then on an HtmlViewWidget.
void PrepareHtmlViews();

}  // namespace tallowby::ui::qt
