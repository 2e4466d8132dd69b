// A FrontEnd that records what the core shows, for assertions without a display.
// Install with SetFrontEnd(&ui) in a test and SetFrontEnd(nullptr) after. From
// its making to its end it also listens to the call events (base/call_events.h)
// as the window does: the tray tip each call would give, and the outcomes.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/call_events.h"
#include "base/front_end.h"

struct RecordedBox {
  std::string title;
  std::string text;
  BoxIcon icon;
};

class RecordingFrontEnd : public FrontEnd, public CallSubscriber {
 public:
  RecordingFrontEnd();
  ~RecordingFrontEnd() override;
  RecordingFrontEnd(const RecordingFrontEnd&) = delete;
  RecordingFrontEnd& operator=(const RecordingFrontEnd&) = delete;

  void MessageBox(const char* title, const char* text, BoxIcon icon) override;
  void Beep(BoxIcon icon) override;
  void ListAddLine(const char* text) override;  // any thread
  int ClipboardSetText(const char* text) override;
  int ManualDialog(const Session& session, ManualVariant variant, CallRecord* record) override;
  void CallCompleted(const CallOutcome& outcome) override;
  void Ringing(const RingEvent& ring) override;

  // Copies taken under the lock (lines may come from the call-log thread).
  std::vector<std::string> Lines();

  std::vector<RecordedBox> boxes;
  std::vector<BoxIcon> beeps;
  std::vector<std::string> tips;
  std::vector<CallOutcome> calls;
  std::vector<RingEvent> rings;
  std::vector<std::string> clipboard;
  int clipboardResult = 1;
  // Answers the add dialog; without it the dialog is "cancelled".
  std::function<int(ManualVariant, CallRecord*)> dialog;
  int dialogCalls = 0;

 private:
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};
