/*
 * Feeds a table view from a journal without loading it whole. Opening, filtering and reloading
 * only count the matching rows; the rows themselves are read when the view asks for a cell,
 * through Page, which keeps a small cache in least recently used order. Each of those calls
 * empties the cache inside a model reset, since a page number means other rows once the filter or
 * the journal changes.
 */
#include "campaign_window/report_model.h"

#include <QDateTime>

#include <algorithm>

namespace tolumbra::campaign_window {

using namespace tolumbra::campaign;

namespace {

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

// An absent number becomes an invalid QVariant, so the cell stays blank and does not read as 0.
QVariant Optional(const std::optional<int64_t>& n) {
  return n ? QVariant(static_cast<qlonglong>(*n)) : QVariant();
}

QVariant Time(const std::optional<int64_t>& t) {
  if (!t) return {};
  return QDateTime::fromSecsSinceEpoch(*t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportModel::Open(const std::string& path) {
  beginResetModel();
  journal_.reset();
  pages_.clear();
  used_.clear();
  lastLine_.clear();
  rows_ = 0;
  try {
    if (!path.empty()) {
      journal_.emplace(Journal::OpenForReading(path));
      rows_ = journal_->CountRows(filter_);
    }
  } catch (...) {
    // The reset is ended before rethrowing, so the view is left with a closed, empty model; rows_
    // is still 0 here.
    journal_.reset();
    endResetModel();
    throw;
  }
  endResetModel();
}

void ReportModel::Close() { Open({}); }

void ReportModel::SetFilter(Journal::RowFilter filter) {
  // The filter is kept with no journal open as well, and the next Open counts with it.
  filter_ = std::move(filter);
  Reload();
}

void ReportModel::Reload() {
  beginResetModel();
  pages_.clear();
  used_.clear();
  lastLine_.clear();
  try {
    rows_ = journal_ ? journal_->CountRows(filter_) : 0;
  } catch (...) {
    rows_ = 0;
    endResetModel();
    throw;
  }
  endResetModel();
}

// Needs an open journal; Row and data check that first. The reference lasts until the page is
// dropped or the cache cleared, so use it before asking for another page.
const std::vector<RowReport>& ReportModel::Page(int64_t page) const {
  if (auto found = pages_.find(page); found != pages_.end()) {
    used_.remove(page);
    used_.push_front(page);
    return found->second;
  }
  // On from the page before when its last line is known: no rows skipped.
  // Called from Qt's painting: a failure to read shows an empty page, never
  // an exception through the event loop.
  std::vector<RowReport> rows;
  try {
    // Page 3 reads on from page 2's last line when that is known, otherwise it skips 3 * 500 =
    // 1500 rows. Page 0 finds no page -1 and starts at the top.
    if (auto before = lastLine_.find(page - 1); before != lastLine_.end())
      rows = journal_->ReadRows(filter_, before->second, 0, kPageRows);
    else
      rows = journal_->ReadRows(filter_, 0, page * kPageRows, kPageRows);
  } catch (const std::exception&) {
    rows.clear();
  }
  // Outlives the page itself: dropping a page leaves its last line here, so the following page can
  // still be read on from it.
  if (!rows.empty()) lastLine_[page] = rows.back().line;
  if (pages_.size() >= kPagesHeld) {
    // used_ and pages_ hold the same page numbers, so the back of the list names the page to drop.
    pages_.erase(used_.back());
    used_.pop_back();
  }
  used_.push_front(page);
  return pages_[page] = std::move(rows);
}

std::optional<RowReport> ReportModel::Row(int row) const {
  if (!journal_ || row < 0 || row >= rows_) return std::nullopt;
  // Row 1234 is at index 234 of page 2.
  const auto& page = Page(row / kPageRows);
  const auto at = static_cast<size_t>(row % kPageRows);
  if (at >= page.size()) return std::nullopt;
  return page[at];
}

int ReportModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent has no children. Qt counts rows in int, hence the cap.
  return parent.isValid() ? 0 : static_cast<int>(std::min<int64_t>(rows_, INT32_MAX));
}

int ReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (!journal_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
    return {};
  const auto& page = Page(index.row() / kPageRows);
  const auto at = static_cast<size_t>(index.row() % kPageRows);
  if (at >= page.size()) return {};
  const RowReport& r = page[at];
  switch (index.column()) {
    case kLine: return static_cast<qlonglong>(r.line);
    case kReceiver: return Utf8(r.receiver);
    case kState: return Utf8(r.state);
    case kMessageId: return Optional(r.messageId);
    case kLastStatus: return Optional(r.lastStatus);
    case kSentAt: return Time(r.sentAt);
    case kText: return Utf8(r.text);
    case kReason: return Utf8(r.reason);
    default: return {};
  }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kLine: return tr("Line");
    case kReceiver: return tr("Receiver");
    case kState: return tr("State");
    case kMessageId: return tr("Message id");
    case kLastStatus: return tr("Last status");
    case kSentAt: return tr("Sent at");
    case kText: return tr("Text");
    case kReason: return tr("Reason");
    default: return {};
  }
}

}  // namespace tolumbra::campaign_window
