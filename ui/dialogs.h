// The program's dialogs, opened by the main window (all modal, UI thread).
// Each returns the dialog's result: 1 for OK, 0 for Cancel or when it closed
// itself after a box.
#pragma once

#include "base/call_record.h"
#include "base/front_end.h"

class QWidget;
struct AppContext;
struct MemFile;

// "MANUAL": add a blocked number or a friend; record in and out.
int RunManualDialog(QWidget* owner, ManualVariant variant, CallRecord* record);
// "EDITDLG": shows list (which may be nullptr: "Database not available").
int RunViewListDialog(QWidget* owner, MemFile* list);
// "NAMEPATTERN": a blocked-names pattern into pattern (64 bytes) on OK.
int RunNamePatternDialog(QWidget* owner, char* pattern);
// "OPTIONS": edits the settings in app.
int RunOptionsDialog(QWidget* owner, AppContext* app);
// "SCREENING": blocks for callers without a number, in app.
int RunScreeningDialog(QWidget* owner, AppContext* app);
// Help menu (ui/about_help.h); Help's own viewer of the page, for a desktop
// that cannot open it, is the one window here that is not modal.
void ShowAboutBox(QWidget* owner);
void ShowHelp(QWidget* owner);
