// The "EDITDLG" viewer: one list's content as the program holds it in memory
// (additions of this run included), read-only, one list line per line.
//
// RunViewListDialog (ui/dialogs.h) builds the dialog, Load fills it or shows
// the box that ends it ("Database not available", "Database is empty"), and
// only a loaded dialog is shown. The view holds its own copy of the text; the
// list is not kept. The controls, built from resources/editdlg.ui, are the
// dialog's children; form_ only points at them. UI thread only, like the
// lists themselves.
#pragma once

#include <QDialog>
#include <QString>

#include "ui_editdlg.h"

struct MemFile;
struct Session;

class ViewListDialog : public QDialog {
 public:
  // Shows one of session's lists.
  ViewListDialog(QWidget* owner, const Session& session);

  // 1 when the view holds the list; 0 after the box for a missing or empty
  // list, owned by this dialog, which is then not to be shown.
  int Load(MemFile* list);

  QPlainTextEdit* view() const { return form_.viewEdit; }
  QPushButton* okButton() const { return form_.okButton; }
  QPushButton* cancelButton() const { return form_.cancelButton; }

 private:
  const Session& session_;
  Ui::ViewListDialog form_;
};

// A list's bytes as the view shows them: each line as ShownText shows it
// (UTF-8 when valid, else Latin-1), each CR LF (and a lone LF or CR, from a
// file edited elsewhere) one line break, and a NUL, which only a damaged file
// holds, a blank, so nothing after it is hidden.
QString ListTextForView(const char* bytes, int length);

// The title for one of session's lists; nullptr for any other list.
const char* ViewListTitle(const Session& session, const MemFile* list);
