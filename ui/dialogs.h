// The program's dialogs, opened by the main window (all modal, UI thread).
// Each returns the dialog's result: 1 for OK, 0 for Cancel or when it closed
// itself after a box.
#pragma once

#include "base/call_record.h"
#include "base/front_end.h"

class QWidget;
struct MemFile;
struct Session;

// "MANUAL": add a blocked number or a friend; record in and out.
int RunManualDialog(QWidget* owner, const Session& session, ManualVariant variant,
                    CallRecord* record);
// "EDITDLG": shows list, one of session's (which may be nullptr: "Database
// not available").
int RunViewListDialog(QWidget* owner, const Session& session, MemFile* list);
// "NAMEPATTERN": a blocked-names pattern into pattern (64 bytes) on OK.
int RunNamePatternDialog(QWidget* owner, char* pattern);
// "OPTIONS": edits the settings of session.
int RunOptionsDialog(QWidget* owner, Session* session);
// "SCREENING": blocks for callers without a number, in session's settings.
int RunScreeningDialog(QWidget* owner, Session* session);
// Help menu (ui/about_help.h); Help's own viewer of the page, for a desktop
// that cannot open it, is the one window here that is not modal.
void ShowAboutBox(QWidget* owner);
void ShowHelp(QWidget* owner);
