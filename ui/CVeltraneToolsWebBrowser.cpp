#include "ui/CVeltraneToolsWebBrowser.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWebEngineLoadingInfo>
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

namespace {

// One profile for every preview that keeps nothing on disk: no cache, cookies or history of
// what the mail contained. It lives as long as the application, so it outlives every page.
QWebEngineProfile* PreviewProfile() {
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(QCoreApplication::instance());
        made->setUrlRequestInterceptor(new LocalOnlyInterceptor(made));
        made->setHttpCacheType(QWebEngineProfile::NoCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        return made;
    }();
    return profile;
}

}  // namespace

CVeltraneToolsWebBrowser::CVeltraneToolsWebBrowser(QWidget* parent)
    : QWebEngineView(parent),
      profile_(PreviewProfile()),
      interceptor_(profile_->findChild<LocalOnlyInterceptor*>()) {
    setObjectName("330");
    setPage(new PreviewPage(profile_, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page(), &QWebEnginePage::loadingChanged, this,
            &CVeltraneToolsWebBrowser::OnLoadingChanged);
}

CVeltraneToolsWebBrowser::~CVeltraneToolsWebBrowser() = default;

void CVeltraneToolsWebBrowser::Navigate(const QString& path) {
    target_ = QUrl::fromLocalFile(path);
    retries_ = 0;
    targetStarted_ = false;
    load(target_);
}

void CVeltraneToolsWebBrowser::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    // Only the outcome of the page asked for last counts; a load it replaced is not a failure.
    // When pages are asked for in quick succession the browser may finish an earlier one and
    // drop the request for the last: that request is made again.
    if (info.url() != target_) {
        const bool ended = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                           info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
        if (ended && !targetStarted_ && target_.isValid()) {
            load(target_);
        }
        return;
    }
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            targetStarted_ = true;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            emit PageShown(true);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (retries_ == 0) {
                ++retries_;
                load(target_);
            } else {
                emit PageShown(false);
            }
            break;
        default:
            break;
    }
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
