/*
 * Appends what the core shows to vectors a test can inspect. Its questions are answered from
 * fields the test sets beforehand. The list lines alone sit behind a mutex, so the other records
 * must not be read while another thread may add to them.
 */
#include "support/recording_front_end.h"

#include "screening/call_tick.h"

RecordingFrontEnd::RecordingFrontEnd() { SubscribeCalls(this); }

RecordingFrontEnd::~RecordingFrontEnd() { UnsubscribeCalls(this); }

void RecordingFrontEnd::MessageBox(const char* title, const char* text, BoxIcon icon) {
  boxes.push_back({title, text, icon});
}

void RecordingFrontEnd::Beep(BoxIcon icon) { beeps.push_back(icon); }

void RecordingFrontEnd::ListAddLine(const char* text) {
  std::lock_guard<std::mutex> hold(linesMutex_);
  lines_.emplace_back(text);
}

void RecordingFrontEnd::CallCompleted(const CallOutcome& outcome) {
  calls.push_back(outcome);
  char tip[128];
  FormatCallTip(outcome.callCount, tip);
  tips.emplace_back(tip);
}

void RecordingFrontEnd::Ringing(const RingEvent& ring) { rings.push_back(ring); }

int RecordingFrontEnd::ClipboardSetText(const char* text) {
  // A zero clipboardResult plays a failed copy, so the text is not recorded.
  if (clipboardResult) clipboard.emplace_back(text);
  return clipboardResult;
}

int RecordingFrontEnd::ManualDialog(const Session&, ManualVariant variant, CallRecord* record) {
  dialogCalls++;
  return dialog ? dialog(variant, record) : 0;
}

std::vector<std::string> RecordingFrontEnd::Lines() {
  std::lock_guard<std::mutex> hold(linesMutex_);
  return lines_;
}
