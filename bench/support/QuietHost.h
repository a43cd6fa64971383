#pragma once
// A window with no panes for benchmarks that drive the real jobs: the tree is real (the scan
// fills it and the save walks it), everything shown is dropped; failed saves are counted.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/MailboxTree.h"
#include "core/WindowHost.h"

namespace tarnwick::bench {

class QuietHost : public WindowHost {
  public:
    explicit QuietHost(ConverterState& state) : WindowHost(state) {}
    TreePort& Tree() override { return tree_; }
    MessageListPort& MessageList() override { return list_; }
    HeaderViewerPort& HeaderViewer() override { return viewer_; }
    void ShowProgressBar(bool) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void ClearLogPane() override {}
    MessageBoxAnswer ShowMessageBox(std::string_view, MessageBoxButtons) override {
        return MessageBoxAnswer::Ok;
    }
    std::uint64_t failures = 0;

  protected:
    void OnLogLine(const std::string& line) override {
        failures += line.rfind("Could not save", 0) == 0;
    }
    void OnCaptionChanged(const std::string&) override {}
    void OnProgressRange(int, int) override {}
    void OnProgressPosition(int) override {}
    void OnShowOutputTab(int) override {}
    void OnPreviewPage(const std::filesystem::path&) override {}

  private:
    struct : MessageListPort {
        void DeleteAllRows() override {}
        std::size_t RowCount() const override { return 0; }
        void AppendRow(const MessageListRow&) override {}
        void EnsureRowVisible(std::size_t) override {}
    } list_;
    struct : HeaderViewerPort {
        void Clear() override {}
        void SetHeaderTexts(const std::string&, const std::string&, const std::string&,
                            const std::string&) override {}
        void AddAttachmentItem(const std::string&) override {}
    } viewer_;
    MailboxTree tree_;
};

}  // namespace tarnwick::bench
