#pragma once
// The message list: one row per message of the chosen mailbox, six columns (mailbox icon,
// attachment mark, To, From, Subject, Arrival Date/Time). The first three columns keep their
// width; every cell's tooltip is its full text; a left click on a row tells the main window
// (message 1175), a click below the last row does not.

#include <QAbstractTableModel>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <vector>

#include "core/MessageListPort.h"

namespace tarnwick::ui {

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit MessageListModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    // Rows arrive one at a time from the list fill; the view learns of them in batches, every
    // 50 ms, so that a mailbox of 100,000 messages is not drawn 100,000 times.
    void Append(const MessageListRow& row);
    // Shows the rows that arrived since the last batch.
    void Flush();
    std::size_t Count() const { return rows_.size() + pending_.size(); }
    const MessageListRow* Row(std::size_t row) const;
    const std::vector<MessageListRow>& Rows() {
        Flush();
        return rows_;
    }

  private:
    std::vector<MessageListRow> rows_;
    std::vector<MessageListRow> pending_;
    QTimer flushTimer_;
};

class CVeltraneToolsTopListCtrl : public QTableView, public MessageListPort {
    Q_OBJECT
  public:
    explicit CVeltraneToolsTopListCtrl(QWidget* parent = nullptr);

    void SetRowClickHandler(std::function<void(std::size_t)> handler) {
        rowClicked_ = std::move(handler);
    }
    MessageListModel& Model() { return model_; }

    void DeleteAllRows() override { model_.Clear(); }
    std::size_t RowCount() const override { return model_.Count(); }
    void AppendRow(const MessageListRow& row) override { model_.Append(row); }
    void EnsureRowVisible(std::size_t row) override;
    std::int64_t RowItemData(std::size_t row) const override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    MessageListModel model_;
    std::function<void(std::size_t)> rowClicked_;
};

// The centre view: the message list filling the whole area.
class CVeltraneQuillonView : public QWidget {
    Q_OBJECT
  public:
    explicit CVeltraneQuillonView(QWidget* parent = nullptr);
    CVeltraneToolsTopListCtrl& List() { return *list_; }

  private:
    CVeltraneToolsTopListCtrl* list_;
};

}  // namespace tarnwick::ui
