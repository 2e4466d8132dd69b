// The program's own viewer of the help page, for a desktop that cannot open
// it (no URL launcher, as on a minimal install): a window with the page, its
// links followed inside it, titled by the page being read.
//
// One viewer at a time: asking again while one is open shows the page asked
// for in it and brings it to the front. The viewer is not modal (the window
// stays usable while the page is read), is owned by the widget it was opened
// for and deletes itself when closed. UI thread only.
#pragma once

class QDialog;
class QString;
class QWidget;

// Shows the HTML file at path; returns the viewer.
QDialog* ShowHelpViewer(QWidget* owner, const QString& path);
