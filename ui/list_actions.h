// The list menu's commands (Copy Number, Block Number, Block Name, Add
// Friend) on one row: the main window's list and the call history's table
// both hand their row here, as the bytes of a call-log line, so a call is
// blocked or befriended the same way from either.
//
// UI thread only.
#pragma once

#include <QByteArray>

class QWidget;
struct Session;

// Whether id (tray.h) is one of the list menu's commands.
bool IsListAction(int id);
// Carries out that command on row (at most 254 bytes of it are read, as a
// list row holds); boxes and dialogs are owned by window.
void RunListAction(Session& session, int id, const QByteArray& row, QWidget* window);
