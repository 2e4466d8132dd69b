/*
 * Presents the paged call history to Qt's table views as a flat, read-only model. Opening or
 * filtering resets the model and leaves it to the view, through canFetchMore and fetchMore, to
 * pull rows in at the bottom, while TakeNewer adds fresh calls at the top. Each change to the held
 * rows sits between the matching begin and end calls, so attached views stay in step.
 */
#include "history_model.h"

#include "shown_text.h"

namespace {

const char* const kHeaders[kHistoryColumns] = {"Date", "Time", "Number", "Name", "Outcome", "Reason"};

QString Shown(const std::string& bytes) { return ShownText(bytes.data(), static_cast<qsizetype>(bytes.size())); }

}  // namespace

bool HistoryTableModel::Open(const std::string& path) {
  beginResetModel();
  bool opened = pages_.Open(path);
  // The filter is cleared whether or not opening worked, and within the same reset.
  pages_.SetFilter({});
  endResetModel();
  return opened;
}

void HistoryTableModel::SetFilter(const QString& text, int outcome) {
  HistoryFilter filter;
  // Names are stored as the modem sent them: a typed text is looked for as
  // its UTF-8 bytes, which is how a name that is not ASCII came in.
  filter.text = text.trimmed().toStdString();
  filter.outcome = outcome;
  beginResetModel();
  pages_.SetFilter(filter);
  endResetModel();
}

int HistoryTableModel::TakeNewer() {
  // While none is held and more may come, the table is still to be read
  // by the view itself (fetchMore): nothing is newer than what it will get.
  if (pages_.Rows().empty() && pages_.CanFetchMore()) return 0;
  std::vector<HistoryRow> newer = pages_.NewerRows(kHistoryPageRows);
  int count = static_cast<int>(newer.size());
  if (count == 0) return 0;
  // A full page may leave more calls unread behind it, so the table starts again with this page
  // instead of joining it to the old rows: 200 new rows reset, 199 go in as rows 0 to 198.
  if (count == kHistoryPageRows) {
    beginResetModel();
    pages_.SetFilter(pages_.Filter());
    pages_.Append(std::move(newer));
    endResetModel();
    return count;
  }
  beginInsertRows({}, 0, count - 1);
  pages_.Prepend(std::move(newer));
  endInsertRows();
  return count;
}

// Null for a row out of range; the pointer leads into the held rows, so use it before they next
// change.
const HistoryRow* HistoryTableModel::RowAt(int row) const {
  const std::vector<HistoryRow>& rows = pages_.Rows();
  return row >= 0 && row < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(row)] : nullptr;
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(pages_.Rows().size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kHistoryColumns;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
  const HistoryRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
  if (!row) return {};
  if (role == kHistoryLineRole) return QByteArray::fromStdString(HistoryCallLogLine(*row));
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case HISTORY_COLUMN_DATE:
      return QString::fromStdString(row->localDate);
    case HISTORY_COLUMN_TIME:
      return QString::fromStdString(row->localTime);
    case HISTORY_COLUMN_NUMBER:
      return Shown(row->number);
    case HISTORY_COLUMN_NAME:
      return Shown(row->name);
    case HISTORY_COLUMN_OUTCOME:
      return QString::fromLatin1(HistoryOutcomeName(row->outcome));
    case HISTORY_COLUMN_REASON:
      return Shown(row->reason);
  }
  return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation != Qt::Horizontal || section < 0 || section >= kHistoryColumns) return {};
  return QString::fromLatin1(kHeaders[section]);
}

bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && pages_.CanFetchMore();
}

void HistoryTableModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || !pages_.CanFetchMore()) return;
  std::vector<HistoryRow> page = pages_.NextPage(kHistoryPageRows);
  // An insert needs at least one row, so an empty page must leave before beginInsertRows. With 200
  // rows held and 50 fetched, the new ones are rows 200 to 249.
  if (page.empty()) return;
  int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
  pages_.Append(std::move(page));
  endInsertRows();
}
