// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/web/html_view_widget.h"


#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkCookie>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <utility>

#include "ui/qt/control_bindings.h"
#include "ui/qt/qt_text.h"

namespace tallowby::ui::qt {

namespace {

// Shows the pages an HtmlView model asks for in a web engine view and reports progress and titles
// back. A navigation is kept as pending while its cookies go to the profile's store, then loaded
// on the last confirmation or the timeout, whichever comes first. The pending address and the set
// of awaited names carry that state between calls. Once the model announces its destruction, it is
// no longer used.
QNetworkCookie ToNetworkCookie(const transport::StoredCookie& stored) {
  QNetworkCookie cookie(QByteArray::fromStdString(stored.name), QByteArray::fromStdString(stored.value));
  // A cookie of one host keeps no domain and is bound to the origin it is set for.
  if (stored.includeSubdomains) cookie.setDomain(QString::fromStdString("." + stored.domain));
  cookie.setPath(QString::fromStdString(stored.path));
  cookie.setSecure(stored.secure);
  cookie.setHttpOnly(stored.httpOnly);
  // With 0 or less no date is set, which makes it a session cookie.
  if (stored.expires > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(stored.expires));
  return cookie;
}

}  // namespace

HtmlViewWidget::HtmlViewWidget(ui::HtmlView& model, CookieSource cookies, QWidget* parent)
    : QWidget(parent), model_(&model), cookies_(std::move(cookies)), profile_(new QWebEngineProfile(this)) {
  view_ = new QWebEngineView(this);
  view_->setPage(new QWebEnginePage(profile_, view_));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  cookieWait_.setSingleShot(true);
  cookieWait_.setInterval(kCookieWaitMs);
  connect(&cookieWait_, &QTimer::timeout, this, &HtmlViewWidget::LoadPending);
  connect(profile_->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
          [this](const QNetworkCookie& cookie) { CookieAdded(QString::fromLatin1(cookie.name())); });

  connect(view_, &QWebEngineView::loadStarted, this, [this] { Report(ui::HtmlView::LoadStep::Started); });
  connect(view_, &QWebEngineView::loadProgress, this, [this](int) { Report(ui::HtmlView::LoadStep::Progress); });
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    Report(ok ? ui::HtmlView::LoadStep::Finished : ui::HtmlView::LoadStep::Failed);
  });
  connect(view_, &QWebEngineView::titleChanged, this, [this](const QString& title) {
    if (model_) model_->ReportTitle(ToGb(title));
  });

  connections_ += model.navigationRequested.Connect([this](const std::string& url) { Navigate(url); });
  connections_ += model.destroying.Connect([this] { ModelGone(); });
}

HtmlViewWidget::~HtmlViewWidget() {
  // profile_ was the first child made, so leaving both to QWidget would delete it before the view.
  connections_.DisconnectAll();
  // The page must go before the profile it was made with.
  delete view_.data();
}

void HtmlViewWidget::Navigate(const std::string& url) {
  pendingUrl_ = QUrl(QString::fromStdString(url));
  // Names left from a navigation that is still waiting must not hold up this one.
  awaitedCookies_.clear();
  HandCookies(pendingUrl_);
  if (awaitedCookies_.isEmpty()) {
    LoadPending();
  } else {
    // Starting a timer that already runs begins the 2000 ms anew.
    cookieWait_.start();
  }
}

// The cookie store takes cookies asynchronously; the load waits until it has confirmed each one
// (or for kCookieWaitMs at most), so the first request of the page already carries them.
void HtmlViewWidget::HandCookies(const QUrl& url) {
  QWebEngineCookieStore* store = profile_->cookieStore();
  if (!cookies_) return;
  for (const transport::StoredCookie& stored : cookies_(url.host().toStdString())) {
    // Noted before the store gets the cookie, so its confirmation finds the name here.
    awaitedCookies_.insert(QString::fromStdString(stored.name));
    store->setCookie(ToNetworkCookie(stored), url);
  }
}

void HtmlViewWidget::CookieAdded(const QString& name) {
  // The store also announces cookies the pages set; a name that is not awaited is ignored. With a
  // and b awaited, a only shrinks the set, and b then starts the load.
  if (!awaitedCookies_.remove(name) || !awaitedCookies_.isEmpty() || pendingUrl_.isEmpty()) return;
  cookieWait_.stop();
  LoadPending();
}

void HtmlViewWidget::LoadPending() {
  if (pendingUrl_.isEmpty() || !view_) return;
  // Taking the address out makes a navigation load once: a timeout that comes later finds it empty
  // and returns.
  const QUrl url = std::exchange(pendingUrl_, QUrl());
  awaitedCookies_.clear();
  view_->load(url);
}

void HtmlViewWidget::Report(ui::HtmlView::LoadStep step) {
  if (model_ && view_) model_->ReportLoadStep(step, ToGb(view_->title()));
}

void HtmlViewWidget::ModelGone() {
  // The widget can outlive the model; the null pointer makes later load and title signals do
  // nothing.
  connections_.DisconnectAll();
  model_ = nullptr;
}

void RegisterHtmlViewWidgets(CookieSource cookies) {
  AddWidgetFactory([cookies = std::move(cookies)](ui::Control& control, QWidget* parent) -> QWidget* {
    auto* html = dynamic_cast<ui::HtmlView*>(&control);
    // Other kinds of control give null; each view gets its own copy of the cookie source.
    return html ? new HtmlViewWidget(*html, cookies, parent) : nullptr;
  });
}

}  // namespace tallowby::ui::qt
