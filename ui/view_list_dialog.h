// The "EDITDLG" viewer: one list's content as the program holds it in memory
// (additions of this run included), read-only, one list line per line.
//
// RunViewListDialog (ui/dialogs.h) builds the dialog, Load fills it or shows
// the box that ends it ("Database not available", "Database is empty"), and
// only a loaded dialog is shown. The view holds its own copy of the text; the
// list is not kept. UI thread only, like the lists themselves.
#pragma once

#include <QDialog>
#include <QString>

struct MemFile;
class QPlainTextEdit;
class QPushButton;

class ViewListDialog : public QDialog {
 public:
  explicit ViewListDialog(QWidget* owner);

  // 1 when the view holds the list; 0 after the box for a missing or empty
  // list, owned by this dialog, which is then not to be shown.
  int Load(MemFile* list);

  QPlainTextEdit* view() const { return view_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QPlainTextEdit* view_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// A list's bytes as the view shows them: each line as ShownText shows it
// (UTF-8 when valid, else Latin-1), each CR LF (and a lone LF or CR, from a
// file edited elsewhere) one line break, and a NUL, which only a damaged file
// holds, a blank, so nothing after it is hidden.
QString ListTextForView(const char* bytes, int length);

// The title for one of gApp's lists; nullptr for any other list.
const char* ViewListTitle(const MemFile* list);
