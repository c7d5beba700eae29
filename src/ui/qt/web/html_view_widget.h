// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt view of an HtmlView model: a Chromium-based QWebEngineView in a private, off-the-record
// profile (nothing the page stores reaches the disk). Before each navigation the profile gets the
// cookies its source gives for the page's host (those the client's HTTP stack would send there),
// so the game's pages open as the logged-in account; the view reports load steps and titles back
// to the model.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/signal.h"
#include "transport/cookies.h"
#include "ui/html_view.h"

class QWebEngineProfile;

namespace tallowby::ui::qt {

// The cookies for a navigation to a host (a name or address, no port).
using CookieSource = std::function<std::vector<transport::StoredCookie>(std::string_view host)>;

class HtmlViewWidget : public QWidget {
  Q_OBJECT
 public:
  HtmlViewWidget(ui::HtmlView& model, CookieSource cookies, QWidget* parent);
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
  CookieSource cookies_;
  QWebEngineProfile* profile_;
  QPointer<QWebEngineView> view_;
  QUrl pendingUrl_;
  QSet<QString> awaitedCookies_;
  QTimer cookieWait_;
  runtime::Connections connections_;
};

// Makes every HtmlView model shown from now on an HtmlViewWidget with these cookies (the web
// window's helper program, the one program that links the engine).
void RegisterHtmlViewWidgets(CookieSource cookies);

}  // namespace tallowby::ui::qt
