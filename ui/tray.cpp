#include "tray.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstring>

#include "base/front_end.h"

namespace {

struct MenuRow {
  const char* text;
  int id;
};

// Stored bottom to top: every row is inserted at the top, so the menus read
// "&Show", "&Exit" and "&Block Number", "Block &Name", "&Add Friend",
// "&Copy Number".
constexpr MenuRow kTrayRows[] = {{"&Exit", kCmdExit}, {"&Show", kCmdShow}};
constexpr MenuRow kListRows[] = {{"&Copy Number", kCmdCopyNumber},
                                 {"&Add Friend", kCmdAddFriend},
                                 {"Block &Name", kCmdBlockName},
                                 {"&Block Number", kCmdBlockNumber}};

QIcon* gAppIcon = nullptr;
QPointer<QSystemTrayIcon> gTrayIcon;
char gTip[128] = "";
QMenu* gTrayMenu = nullptr;
QMenu* gListMenu = nullptr;
int gAvailability = -1;
bool gTrayMenuOpen = false;
bool gTrayMenuQueued = false;

QMenu* BuildMenu(const MenuRow* rows, int count, QWidget* parent = nullptr) {
  QMenu* menu = new QMenu(parent);
  for (int i = 0; i < count; i++) {
    QAction* action = new QAction(QString::fromLatin1(rows[i].text), menu);
    action->setData(rows[i].id);
    QList<QAction*> existing = menu->actions();
    menu->insertAction(existing.isEmpty() ? nullptr : existing.first(), action);
  }
  return menu;
}

void OnActivated(QWidget* window, QSystemTrayIcon::ActivationReason reason) {
  if (!window) return;
  if (reason == QSystemTrayIcon::Trigger) {
    window->showNormal();
    window->raise();
    window->activateWindow();
  } else if (reason == QSystemTrayIcon::Context) {
    // The icon reports the click from inside its own mouse handling (on X11
    // its embedded widget's press handler). Exit in the menu deletes the
    // icon, so the menu runs from the window's loop once that handler has
    // returned, never on top of it. Whether a popup of ours is open is
    // decided now, as the click came, so a click while our menu is open does
    // not bring another one up once it closes.
    if (gTrayMenuQueued || gTrayMenuOpen || QApplication::activePopupWidget()) return;
    gTrayMenuQueued = true;
    QTimer::singleShot(0, window, [window] {
      gTrayMenuQueued = false;
      ShowTrayMenu(window);
    });
  }
}

}  // namespace

void TrayLoadIcon() {
  // The icon's resource lives in the GUI library; make sure the linker keeps it.
  Q_INIT_RESOURCE(vexor);
  if (!gAppIcon) gAppIcon = new QIcon(QStringLiteral(":/vexor.svg"));
}

const QIcon& AppIcon() {
  TrayLoadIcon();
  return *gAppIcon;
}

bool TrayAvailable() {
  if (gAvailability >= 0) return gAvailability != 0;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TraySetAvailabilityForTests(int available) { gAvailability = available; }

int TrayAdd(QWidget* window) {
  if (!TrayAvailable()) return 0;
  if (!gTrayIcon) {
    QSystemTrayIcon* icon = new QSystemTrayIcon(AppIcon(), window);
    QPointer<QWidget> owner(window);
    QObject::connect(icon, &QSystemTrayIcon::activated,
                     [owner](QSystemTrayIcon::ActivationReason reason) {
                       OnActivated(owner.data(), reason);
                     });
    gTrayIcon = icon;
  }
  std::strcpy(gTip, "Vexor");
  gTrayIcon->setIcon(AppIcon());
  gTrayIcon->setToolTip(QStringLiteral("Vexor"));
  gTrayIcon->show();
  return 1;
}

void TrayDelete(QWidget*) {
  if (!gTrayIcon) return;
  gTrayIcon->hide();
  delete gTrayIcon.data();
  gTip[0] = '\0';
}

void TraySetTip(const char* text) {
  if (!gTrayIcon) return;
  std::strncpy(gTip, text ? text : "", sizeof gTip - 1);
  gTip[sizeof gTip - 1] = '\0';
  gTrayIcon->setToolTip(QString::fromLatin1(gTip));
}

const char* TrayTip() { return gTrayIcon ? gTip : ""; }

bool TrayIconShown() { return gTrayIcon && gTrayIcon->isVisible(); }

int BuildTrayMenu() {
  if (!gTrayMenu) gTrayMenu = BuildMenu(kTrayRows, 2);
  return 1;
}

int BuildListMenu() {
  if (!gListMenu) gListMenu = NewListMenu(nullptr);
  return 1;
}

QMenu* NewListMenu(QWidget* parent) { return BuildMenu(kListRows, 4, parent); }

QMenu* TrayMenu() { return gTrayMenu; }
QMenu* ListMenu() { return gListMenu; }

void ShowTrayMenu(QWidget* window) {
  if (!gTrayMenu || gTrayMenuOpen || QApplication::activePopupWidget()) return;
  if (window) {
    window->raise();
    window->activateWindow();
  }
  // Bottom-right corner at the cursor: the menu opens upwards and to the
  // left, away from a tray at the bottom right of the screen.
  QPoint cursor = QCursor::pos();
  QSize size = gTrayMenu->sizeHint();
  gTrayMenuOpen = true;
  gTrayMenu->exec(cursor - QPoint(size.width(), size.height()));
  gTrayMenuOpen = false;
}

void TrayReset() {
  if (gTrayIcon) delete gTrayIcon.data();
  gTip[0] = '\0';
  delete gTrayMenu;
  gTrayMenu = nullptr;
  delete gListMenu;
  gListMenu = nullptr;
  gTrayMenuOpen = false;
  gTrayMenuQueued = false;
}
