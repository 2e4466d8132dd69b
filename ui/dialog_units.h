// Dialog units: the forms under resources/ give every geometry in dialog
// units (as if one unit were one pixel); ApplyDialogUnits turns
// them into pixels with the dialog font's metrics, the way dialog templates
// are laid out: x = units * average character width / 4,
// y = units * character height / 8.
//
// Forms keep every control a direct child of its dialog (group boxes are
// siblings drawn behind the controls they frame), so each geometry is
// relative to the dialog's client area. UI thread only.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// The font every dialog of the program uses: "MS Sans Serif" 8, which
// fontconfig maps to the desktop's sans serif face.
QFont DialogFont();

struct DialogUnitScale {
  int averageCharWidth;  // pixels
  int charHeight;        // pixels
};

DialogUnitScale DialogUnitScaleFor(const QFont& font);
QRect DialogUnitsToPixels(const QRect& units, const DialogUnitScale& scale);
QSize DialogUnitsToPixels(const QSize& units, const DialogUnitScale& scale);

// Sets dialog's font to DialogFont(), then converts the geometry of every
// direct child widget and the dialog's own size (its client area) from dialog
// units to pixels. Call once, right after setupUi.
void ApplyDialogUnits(QWidget* dialog);
