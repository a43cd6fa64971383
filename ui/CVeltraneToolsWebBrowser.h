#pragma once
// The preview's browser. Mail is hostile: the page runs no script, loads nothing from the
// network (only file: and cid: requests get through), shows no context menu and no dialogs,
// and follows no link. Each page is navigated to once more when its first load fails.

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>

namespace tarnwick::ui {

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // How many requests were refused; for the log of a curious user and for tests.
    int BlockedCount() const { return blocked_.load(); }

  private:
    std::atomic<int> blocked_{0};
};

class PreviewPage : public QWebEnginePage {
    Q_OBJECT
  public:
    PreviewPage(QWebEngineProfile* profile, QObject* parent);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }
};

class CVeltraneToolsWebBrowser : public QWebEngineView {
    Q_OBJECT
  public:
    explicit CVeltraneToolsWebBrowser(QWidget* parent = nullptr);
    ~CVeltraneToolsWebBrowser() override;

    // Shows the local file at `path`.
    void Navigate(const QString& path);
    const LocalOnlyInterceptor& Interceptor() const { return *interceptor_; }

  signals:
    // The page of the last Navigate has loaded (ok) or failed twice.
    void PageShown(bool ok);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

  private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);

    QWebEngineProfile* profile_;
    LocalOnlyInterceptor* interceptor_;
    QUrl target_;
    int retries_ = 0;
    bool targetStarted_ = false;
};

}  // namespace tarnwick::ui
