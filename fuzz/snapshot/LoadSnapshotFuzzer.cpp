// Arbitrary bytes as a snapshot file, loaded by the Load Snapshot command into a real mailbox
// tree: records, tree items and the mailboxes the state holds must agree afterwards, however
// the file lied about its counts and offsets.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/MailboxTree.h"
#include "core/WindowHost.h"
#include "snapshot/Snapshot.h"

namespace {

using namespace tarnwick;

class QuietHost : public WindowHost {
  public:
    explicit QuietHost(ConverterState& state) : WindowHost(state) {}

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
    struct : MessageListPort {
        void DeleteAllRows() override { rows = 0; }
        std::size_t RowCount() const override { return rows; }
        void AppendRow(const MessageListRow&) override { ++rows; }
        void EnsureRowVisible(std::size_t) override {}
        std::size_t rows = 0;
    } list;
    struct : HeaderViewerPort {
        void Clear() override {}
        void SetHeaderTexts(const std::string&, const std::string&, const std::string&,
                            const std::string&) override {}
        void AddAttachmentItem(const std::string&) override {}
    } viewer;

  protected:
    void OnLogLine(const std::string&) override {}
    void OnCaptionChanged(const std::string&) override {}
    void OnProgressRange(int, int) override {}
    void OnProgressPosition(int) override {}
    void OnShowOutputTab(int) override {}
    void OnPreviewPage(const std::filesystem::path&) override {}
};

// One file per fuzzing process, rewritten for every input.
const std::filesystem::path& SnapshotPath() {
    static const std::filesystem::path path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "fuzz-load-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(folder) / "input.TARNBOXSNAP";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(SnapshotPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ConverterState state;
    QuietHost host(state);
    LoadSnapshot(state, host, SnapshotPath(),
                 [] { return SnapshotPath().parent_path() / "blank.htm"; });
    // Every record the load kept has its tree item, and every item names a record.
    if (host.tree.GetCount() < state.MailboxRecords.size()) {
        std::abort();
    }
    for (TreeItem item = host.tree.GetRootItem(); item != kNoTreeItem;
         item = host.tree.GetNextItem(item)) {
        if (host.tree.GetItemData(item) > state.MailboxRecords.size()) {
            std::abort();
        }
    }
    return 0;
}
