/*
 * Runs the report on its own thread and queues each line to the context's thread, where show_ is
 * called. Start and Stop must be called on that thread, because they change generation_.
 */
#include "ui/BackgroundReport.h"

#include <QMetaObject>

namespace tarnwick::ui {

BackgroundReport::BackgroundReport(QObject& context, std::function<void(const std::string&)> show)
    : context_(context), show_(std::move(show)) {}

BackgroundReport::~BackgroundReport() {
    Stop();
}

void BackgroundReport::Start(std::vector<PreflightMailbox> mailboxes) {
    Stop();
    if (mailboxes.empty()) {
        return;
    }
    running_.store(1);
    const unsigned generation = generation_;
    thread_ = std::thread([this, generation, mailboxes = std::move(mailboxes)] {
        RunPreflightReport(mailboxes, running_, [this, generation](std::string line) {
            QMetaObject::invokeMethod(
                &context_,
                [this, generation, line = std::move(line)] {
                    // A line queued under generation 1 is skipped once Stop has made it 2.
                    if (generation == generation_) {
                        show_(line);
                    }
                },
                Qt::QueuedConnection);
        });
        running_.store(0);
    });
}

void BackgroundReport::Stop() {
    running_.store(0);
    // Joining cannot deadlock: lines are queued, never waited for.
    if (thread_.joinable()) {
        thread_.join();
    }
    ++generation_;
}

}  // namespace tarnwick::ui
