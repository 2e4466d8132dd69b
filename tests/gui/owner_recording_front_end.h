// The core's recording front end, plus where the Qt front end would place
// each box and add dialog: the window of the innermost BoxOwnerScope open at
// the call (ui/box_owner.h), nullptr for none. UI thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "box_owner.h"
#include "support/recording_front_end.h"

class OwnerRecordingFrontEnd : public RecordingFrontEnd {
 public:
  void MessageBox(const char* title, const char* text, BoxIcon icon) override {
    owners.push_back(BoxOwnerScope::Current());
    RecordingFrontEnd::MessageBox(title, text, icon);
  }
  int ManualDialog(const Session& session, ManualVariant variant, CallRecord* record) override {
    dialogOwners.push_back(BoxOwnerScope::Current());
    return RecordingFrontEnd::ManualDialog(session, variant, record);
  }

  // One per box in boxes, one per add dialog, in the same order.
  std::vector<QWidget*> owners;
  std::vector<QWidget*> dialogOwners;
};
