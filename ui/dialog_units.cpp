/*
 * Scales a dialog's geometry by the metrics of the font it will use. ApplyDialogUnits sets the
 * font, derives the scale from it, then converts children and dialog. Pixels overwrite the units
 * in place, so a second pass would scale them again.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

QFont DialogFont() {
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogUnitScale DialogUnitScaleFor(const QFont& font) {
  QFontMetrics metrics(font);
  // The average width of the 52 letters, rounded, as dialog templates take it.
  int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Adding 1 before halving rounds to nearest: 338 pixels give 13, then 7 for an average of 6.5.
  int width = (letters / 26 + 1) / 2;
  if (width < 1) width = 1;
  int height = metrics.height();
  if (height < 1) height = 1;
  return {width, height};
}

// Adding half the divisor rounds to nearest: 7 units at width 6 give 44 / 4 = 11.
static int X(int units, const DialogUnitScale& s) { return (units * s.averageCharWidth + 2) / 4; }
static int Y(int units, const DialogUnitScale& s) { return (units * s.charHeight + 4) / 8; }

QRect DialogUnitsToPixels(const QRect& units, const DialogUnitScale& scale) {
  return QRect(X(units.x(), scale), Y(units.y(), scale), X(units.width(), scale),
               Y(units.height(), scale));
}

QSize DialogUnitsToPixels(const QSize& units, const DialogUnitScale& scale) {
  return QSize(X(units.width(), scale), Y(units.height(), scale));
}

void ApplyDialogUnits(QWidget* dialog) {
  QFont font = DialogFont();
  dialog->setFont(font);
  DialogUnitScale scale = DialogUnitScaleFor(font);
  const QObjectList children = dialog->children();
  for (QObject* object : children) {
    QWidget* child = qobject_cast<QWidget*>(object);
    // A child window's position is not relative to the dialog.
    if (!child || child->isWindow()) continue;
    child->setGeometry(DialogUnitsToPixels(child->geometry(), scale));
  }
  dialog->resize(DialogUnitsToPixels(dialog->size(), scale));
}
