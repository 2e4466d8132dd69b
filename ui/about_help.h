// The Help menu: the About box with the program's version, and the help page
// "vexor.html" beside the executable or in the installed doc folder, handed
// to the desktop; when the desktop cannot open it, the program's own viewer
// shows it (ui/help_viewer.h); the purpose box only when there is no page.
//
// The version is the four numbers set once in CMake and compiled in. The help
// page is handed to the desktop through a replaceable opener, so tests answer
// it instead of a browser. UI thread only; no state but the opener.
#pragma once

#include <cstddef>

#include "base/program_info.h"  // GetVersionText, shared with --version

class QUrl;
class QWidget;

// The About box's text: "VEXOR version %s", an empty line, the maker.
void AboutText(char* text, size_t size);

// The purpose box's text.
extern const char kPurposeText[];

// 1 when "vexor.html" beside the executable, or else in ../share/doc/vexor
// from there (an installed program), is readable and the opener took it,
// else 0.
int OpenHelpPage(QWidget* owner);

// Opens a document with the desktop's program for it; true on success.
using HelpUrlOpener = bool (*)(const QUrl& url);
void SetHelpUrlOpener(HelpUrlOpener opener);  // nullptr: QDesktopServices::openUrl
