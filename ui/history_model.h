// The call history as a table for the window: date, time, number, name,
// outcome and reason of each call, newest first. It holds only the rows
// scrolled to so far and reads the next page (history/history_pages.h) as
// the view asks for more (canFetchMore / fetchMore), so a history of a
// million calls opens as fast as one of ten.
//
// UI thread only; the model owns its reader connection.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <string>

#include "history/history_pages.h"

enum HistoryColumn {
  HISTORY_COLUMN_DATE,
  HISTORY_COLUMN_TIME,
  HISTORY_COLUMN_NUMBER,
  HISTORY_COLUMN_NAME,
  HISTORY_COLUMN_OUTCOME,
  HISTORY_COLUMN_REASON,
  kHistoryColumns,
};

// Rows fetched at a time: a few screens of them.
constexpr int kHistoryPageRows = 200;

// Beside the texts, each row gives its call-log line (a QByteArray, the
// bytes as the modem sent them) for the list actions.
constexpr int kHistoryLineRole = Qt::UserRole;

class HistoryTableModel : public QAbstractTableModel {
 public:
  explicit HistoryTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Opens the history at path and starts from its newest row with no
  // filter; false (Error() says why) when there is no history to read.
  bool Open(const std::string& path);
  const std::string& Error() const { return pages_.Error(); }

  // Shows only the calls whose number, name or reason holds text (any
  // case of ASCII letters) and, unless outcome is -1, of that outcome;
  // from the newest again.
  void SetFilter(const QString& text, int outcome);

  // Puts the calls written since the newest one held on top; how many.
  // More than a page of them starts the table again from the newest.
  int TakeNewer();

  const HistoryRow* RowAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  HistoryPages pages_;
};
