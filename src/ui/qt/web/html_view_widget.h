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
#include <string>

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

// Makes every HtmlView model shown from now on an HtmlViewWidget (programs that link the engine:
// the tests of the view, and the module the program loads on the first web window).
void RegisterHtmlViewWidgets();

}  // namespace tallowby::ui::qt
