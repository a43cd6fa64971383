#pragma once
// A window with nothing to draw, for benchmarks: the tree is real, message rows are kept when
// asked (they are the list fill's product), progress messages and log lines are counted, and
// everything else is dropped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MailboxTree.h"
#include "core/ScanJob.h"
#include "core/WindowHost.h"

namespace tarnwick::bench {

class HeadlessHost : public WindowHost {
  public:
    explicit HeadlessHost(ConverterState& state, bool keepRows = false)
        : WindowHost(state), list(keepRows) {}

    TreePort& Tree() override { return tree; }
    MessageListPort& MessageList() override { return list; }
    HeaderViewerPort& HeaderViewer() override { return viewer; }
    void ShowProgressBar(bool) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void ClearLogPane() override {}
    MessageBoxAnswer ShowMessageBox(std::string_view, MessageBoxButtons) override {
        return MessageBoxAnswer::Ok;
    }

    MailboxTree tree;
    struct Rows : MessageListPort {
        explicit Rows(bool keepRows) : keep(keepRows) {}
        void DeleteAllRows() override { rows.clear(), count = 0; }
        std::size_t RowCount() const override { return count; }
        void AppendRow(const MessageListRow& row) override {
            ++count;
            if (keep) {
                rows.push_back(row);
            }
        }
        void EnsureRowVisible(std::size_t) override {}
        bool keep;
        std::size_t count = 0;
        std::vector<MessageListRow> rows;
    } list;
    struct : HeaderViewerPort {
        void Clear() override {}
        void SetHeaderTexts(const std::string&, const std::string&, const std::string&,
                            const std::string&) override {}
        void AddAttachmentItem(const std::string&) override {}
    } viewer;

    std::uint64_t progressMessages = 0;
    std::function<void(const std::string&)> onLogLine;

  protected:
    void OnLogLine(const std::string& line) override {
        if (onLogLine) {
            onLogLine(line);
        }
    }
    void OnCaptionChanged(const std::string&) override {}
    void OnProgressRange(int, int) override {}
    void OnProgressPosition(int) override { ++progressMessages; }
    void OnShowOutputTab(int) override {}
    void OnPreviewPage(const std::filesystem::path&) override {}
};

// Scans `files` as the Open command and the scan job do, with `temp` as the chosen temporary
// folder.
inline void ScanAsOpened(ConverterState& state, HeadlessHost& host,
                         std::vector<std::filesystem::path> files,
                         const std::filesystem::path& temp) {
    state.ChosenTempPath = temp;
    ScanFiles(state, host, std::move(files));
}

// Opens and splits the MBOX file `mbox` as mailbox 1 of `state` and adds its source and mailbox
// items to `host`'s tree, as the scan job would, without its log lines; the list fill then runs
// on the returned mailbox item. Null when the file cannot be opened.
inline MailboxFile* LoadMailboxForListing(ConverterState& state, HeadlessHost& host,
                                          const std::filesystem::path& mbox, TreeItem& item) {
    auto reader = std::make_unique<MailboxFile>();
    if (!reader->Open(mbox)) {
        return nullptr;
    }
    reader->ScanMbox();
    MailboxFile* mailbox = reader.get();
    state.MailboxRecords.push_back(MailboxRecord{std::move(reader), mbox, false, false});
    const TreeItem source =
        host.tree.InsertItem(kNoTreeItem, InsertPosition::Last, mbox.string(), 1, 1);
    host.tree.SetItemData(source, 1);
    item = host.tree.InsertItem(source, InsertPosition::Last, "mailbox", 0, 0);
    host.tree.SetItemData(item, 1);
    return mailbox;
}

}  // namespace tarnwick::bench
