#include "view_list_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "base/session.h"
#include "base/front_end.h"
#include "box_owner.h"
#include "dialog_forms.h"
#include "dialogs.h"
#include "lists/memfile.h"
#include "shown_text.h"

QString ListTextForView(const char* bytes, int length) {
  QString text;
  if (!bytes || length <= 0) return text;
  text.reserve(length);
  // Line by line, so one line of another encoding does not change how the
  // rest of the file shows.
  QByteArray line;
  for (int i = 0; i < length; i++) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < length && bytes[i + 1] == '\n') i++;
      text.append(ShownText(line));
      text.append(QLatin1Char('\n'));
      line.clear();
    } else {
      line.append(c == '\0' ? ' ' : c);
    }
  }
  text.append(ShownText(line));
  return text;
}

const char* ViewListTitle(const Session& session, const MemFile* list) {
  if (!list) return nullptr;
  const AppContext& app = session.app;
  if (list == app.blockedNumbers) return "View blocked numbers database";
  if (list == app.blockedNames) return "View blocked names database";
  if (list == app.friends) return "View friends numbers database";
  return nullptr;
}

ViewListDialog::ViewListDialog(QWidget* owner, const Session& session)
    : QDialog(owner), session_(session) {
  SetupDialogForm(form_, this);
  // Placed now, not when first shown: a box that ends the viewer before it
  // shows is centred on it, and belongs over the main window.
  adjustPosition(owner);
  connect(form_.okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(form_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

int ViewListDialog::Load(MemFile* list) {
  if (!list) {
    ShowBoxOver(this, "Vexor", "Database not available", BOX_ICON_INFORMATION);
    return 0;
  }
  if (list->length <= 0 || !list->buffer) {
    ShowBoxOver(this, "trelk", "Database is empty", BOX_ICON_NONE);
    return 0;
  }
  form_.viewEdit->setPlainText(ListTextForView(list->buffer, list->length));
  form_.okButton->setEnabled(false);
  if (const char* title = ViewListTitle(session_, list)) setWindowTitle(QString::fromLatin1(title));
  return 1;
}

int RunViewListDialog(QWidget* owner, const Session& session, MemFile* list) {
  ViewListDialog dialog(owner, session);
  if (!dialog.Load(list)) return 0;
  return dialog.exec() == 1 ? 1 : 0;
}
