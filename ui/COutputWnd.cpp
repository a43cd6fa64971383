/*
 * Builds the two-tab bottom pane, where Qt parenting makes each widget the owner of those inside
 * it, and feeds it log rows and tab switches.
 */
#include "ui/COutputWnd.h"

#include <QVBoxLayout>

namespace tarnwick::ui {

COutputWnd::COutputWnd(QWidget* parent)
    : QWidget(parent),
      tabs_(new QTabWidget(this)),
      log_(new QListWidget(tabs_)),
      viewer_(new CVeltraneStaticViewer(tabs_)) {
    setObjectName("149");
    tabs_->setTabPosition(QTabWidget::South);
    log_->setObjectName("LogViewer");
    log_->setUniformItemSizes(true);
    tabs_->addTab(log_, "Log Viewer");
    tabs_->addTab(viewer_, "File Viewer");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
}

void COutputWnd::AppendLogLine(const QString& line) {
    log_->addItem(line);
    log_->scrollToBottom();
}

// An index without a tab is ignored: with the two tabs added above, 0 and 1 switch, while -1 or 2
// changes nothing.
void COutputWnd::ShowTab(int index) {
    if (index >= 0 && index < tabs_->count()) {
        tabs_->setCurrentIndex(index);
    }
}

}  // namespace tarnwick::ui
