#include "ui/CVeltraneToolsWebBrowser.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace tarnwick::ui {

void LocalOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QString scheme = info.requestUrl().scheme().toLower();
    if (scheme != QLatin1String("file") && scheme != QLatin1String("cid")) {
        ++blocked_;
        info.block(true);
    }
}

PreviewPage::PreviewPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Only the program navigates, and only to its own files; a link in the mail goes nowhere.
    if (type != NavigationTypeTyped && type != NavigationTypeReload) {
        return false;
    }
    return !isMainFrame || url.isLocalFile();
}

CVeltraneToolsWebBrowser::CVeltraneToolsWebBrowser(QWidget* parent)
    : QWebEngineView(parent),
      // A profile of its own that keeps nothing on disk: no cache, cookies or history of what
      // the mail contained.
      profile_(new QWebEngineProfile(this)),
      interceptor_(new LocalOnlyInterceptor(profile_)) {
    setObjectName("330");
    profile_->setUrlRequestInterceptor(interceptor_);
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    setPage(new PreviewPage(profile_, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadFinished, this, &CVeltraneToolsWebBrowser::OnLoadFinished);
}

void CVeltraneToolsWebBrowser::Navigate(const QString& path) {
    target_ = QUrl::fromLocalFile(path);
    retries_ = 0;
    load(target_);
}

void CVeltraneToolsWebBrowser::OnLoadFinished(bool ok) {
    if (!ok && retries_ == 0 && target_.isValid()) {
        ++retries_;
        load(target_);
        return;
    }
    emit PageShown(ok);
}

void CVeltraneToolsWebBrowser::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

// The right button never reaches the page: no menu, and nothing the page could read from it.
bool CVeltraneToolsWebBrowser::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                return true;
            }
            break;
        case QEvent::ContextMenu:
            return true;
        default:
            break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void CVeltraneToolsWebBrowser::childEvent(QChildEvent* event) {
    // The page draws into a child widget that the view creates late; it gets the filter too.
    if (event->added() && event->child()->isWidgetType()) {
        event->child()->installEventFilter(this);
    }
    QWebEngineView::childEvent(event);
}

}  // namespace tarnwick::ui
