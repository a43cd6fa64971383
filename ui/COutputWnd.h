#pragma once
// The bottom pane "Output": the "Log Viewer" tab with one row per logged line, newest kept in
// view, and the "File Viewer" tab with the header viewer.

#include <QListWidget>
#include <QTabWidget>
#include <QWidget>

#include "ui/CVeltraneStaticViewer.h"

namespace tarnwick::ui {

class COutputWnd : public QWidget {
    Q_OBJECT
  public:
    explicit COutputWnd(QWidget* parent = nullptr);

    void AppendLogLine(const QString& line);
    void ClearLog() { log_->clear(); }
    void ShowTab(int index);

    QListWidget& LogList() { return *log_; }
    CVeltraneStaticViewer& Viewer() { return *viewer_; }
    QTabWidget& Tabs() { return *tabs_; }

  private:
    QTabWidget* tabs_;
    QListWidget* log_;
    CVeltraneStaticViewer* viewer_;
};

}  // namespace tarnwick::ui
