// The tray icon and the two popup menus: the icon's menu (Show, Exit) and
// the list's menu (Block Number, Block Name, Add Friend, Copy Number).
//
// The icon exists from the first minimise until the main window's tear-down;
// its tip tells how many calls came in. The menus are built once at the end
// of the main window's initialisation and kept for the run; each item
// carries its command id (QAction::data) and the main window dispatches
// what is chosen (QMenu::triggered).
//
// Where the desktop has no tray, the icon is never made and minimising stays
// an ordinary minimise, so the window can always come back.
//
// A left click on the icon shows the window at once; a right click opens the
// tray menu from the window's loop after the icon's own handler has returned,
// because the menu's Exit deletes the icon.
//
// UI thread only; the state below belongs to it.
#pragma once

class QMenu;
class QIcon;
class QWidget;

// Command ids of the menus' items.
enum TrayCommand {
  kCmdExit = 40001,
  kCmdShow = 41009,
  kCmdCopyNumber = 41010,
  kCmdBlockNumber = 41011,
  kCmdBlockName = 41012,
  kCmdAddFriend = 41013,
};

// The application icon (the window's and the tray's), loaded at start-up.
void TrayLoadIcon();
const QIcon& AppIcon();

// Whether a tray can take the icon now. Tests may decide it instead of the
// desktop: 1 yes, 0 no, -1 ask the desktop (the default).
bool TrayAvailable();
void TraySetAvailabilityForTests(int available);

// Adds the icon, or refreshes it when it was added already. 1 on success.
int TrayAdd(QWidget* window);
void TrayDelete(QWidget* window);
// Replaces the tip (at most 127 characters); nothing before the icon exists.
void TraySetTip(const char* text);
// The icon's current tip ("" while there is no icon).
const char* TrayTip();
bool TrayIconShown();

int BuildTrayMenu();
int BuildListMenu();
QMenu* TrayMenu();
QMenu* ListMenu();
// Another menu of the list menu's items, owned by parent, for a view whose
// rows are not the main list's (its items carry the same ids: list_actions.h).
QMenu* NewListMenu(QWidget* parent);
// Shows the tray menu with its bottom-right corner at the cursor; nothing
// while a popup of ours is open already. Returns once the menu has closed
// and what was chosen has been carried out, so it must not run inside a
// handler of the icon.
void ShowTrayMenu(QWidget* window);

// Puts the start state back (no icon, no menus). For tests between cases.
void TrayReset();
