#pragma once

// Every row of a journal as a table, read a page at a time: only the pages
// near what is shown are held, so a journal of a million rows scrolls as
// one of ten.

#include <QAbstractTableModel>

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "campaign/journal.h"

namespace tolumbra::campaign_window {

class ReportModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int64_t kPageRows = 500;
  static constexpr size_t kPagesHeld = 16;
  enum Column { kLine, kReceiver, kState, kMessageId, kLastStatus, kSentAt, kText, kReason, kColumns };

  explicit ReportModel(QObject* parent = nullptr);

  // Reads `path` (nothing in it changes); an empty path shows nothing.
  // Fails with the journal's Exception.
  void Open(const std::string& path);
  void Close();
  bool IsOpen() const noexcept { return journal_.has_value(); }
  void SetFilter(campaign::Journal::RowFilter filter);
  // The rows as they stand now, after a run changed them.
  void Reload();

  // The row shown at `row`; nullopt past the end.
  std::optional<campaign::RowReport> Row(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::vector<campaign::RowReport>& Page(int64_t page) const;

  mutable std::optional<campaign::Journal> journal_;
  campaign::Journal::RowFilter filter_;
  int64_t rows_ = 0;
  // Pages held, most recently used first, and each page's last line, so
  // that the next page is read on from it.
  mutable std::map<int64_t, std::vector<campaign::RowReport>> pages_;
  mutable std::list<int64_t> used_;
  mutable std::map<int64_t, int64_t> lastLine_;
};

}  // namespace tolumbra::campaign_window
