#pragma once
// The message list (one row per message of the chosen mailbox) and the header viewer of the
// preview, as the jobs see them. Icons are the UI's business: rows carry what to show.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

struct MessageListRow {
    std::string fileName;         // column 0: the mailbox's file name
    bool hasAttachments = false;  // column 1: the attachment icon
    std::string to;
    std::string from;
    std::string subject;
    std::string date;
    std::int64_t itemData = 0;  // the message index in the mailbox's offset table
};

class MessageListPort {
  public:
    virtual ~MessageListPort() = default;
    virtual void DeleteAllRows() = 0;
    virtual std::size_t RowCount() const = 0;
    virtual void AppendRow(const MessageListRow& row) = 0;
    virtual void EnsureRowVisible(std::size_t row) = 0;
    // The item data of a row: the message index it shows. A list that keeps no item data
    // answers the row number, which is the same while every message got its row.
    virtual std::int64_t RowItemData(std::size_t row) const {
        return static_cast<std::int64_t>(row);
    }
};

class HeaderViewerPort {
  public:
    virtual ~HeaderViewerPort() = default;
    // Empties the four header texts and the attachment strip; from then on the header box
    // stands above the browser.
    virtual void Clear() = 0;
    virtual void SetHeaderTexts(const std::string& subject, const std::string& from,
                                const std::string& to, const std::string& date) = 0;
    virtual void AddAttachmentItem(const std::string& name) = 0;
};

}  // namespace tarnwick
