#pragma once
// Runs the pre-flight report of the loaded mailboxes on a thread of its own after a scan and
// shows its lines in the window as they come, so the scan ends as soon as the mailboxes are
// split and the user can browse or save while the messages are read once more.

#include <QObject>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "output/PreflightReport.h"

namespace tarnwick::ui {

class BackgroundReport {
  public:
    // `show` is called on the thread of `context` with each line, in order.
    BackgroundReport(QObject& context, std::function<void(const std::string&)> show);
    ~BackgroundReport();
    BackgroundReport(const BackgroundReport&) = delete;
    BackgroundReport& operator=(const BackgroundReport&) = delete;

    // Stops a report that runs, then reports on `mailboxes`.
    void Start(std::vector<PreflightMailbox> mailboxes);
    // Tells a running report to stop and waits for it; lines it sent but that were not shown
    // yet are dropped (the log they were meant for may have been cleared).
    void Stop();
    bool Running() const { return running_.load() != 0; }

  private:
    QObject& context_;
    std::function<void(const std::string&)> show_;
    std::thread thread_;
    std::atomic<int> running_{0};
    unsigned generation_ = 0;  // touched on the context's thread only
};

}  // namespace tarnwick::ui
