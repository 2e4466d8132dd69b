/*
 * Threads the open scopes into a chain through the stack: each remembers the one before it, so
 * destroying them in reverse order restores the previous owner.
 */
#include "box_owner.h"

namespace {

BoxOwnerScope* gInnermost = nullptr;

}  // namespace

BoxOwnerScope::BoxOwnerScope(QWidget* owner) : owner_(owner), outer_(gInnermost) {
  gInnermost = this;
}

BoxOwnerScope::~BoxOwnerScope() { gInnermost = outer_; }

QWidget* BoxOwnerScope::Current() { return gInnermost ? gInnermost->owner_ : nullptr; }

void ShowBoxOver(QWidget* owner, const char* title, const char* text, BoxIcon icon) {
  BoxOwnerScope scope(owner);
  Front().MessageBox(title, text, icon);
}
