/*
 * Stands in for the user interface in tests: calls are recorded in containers the test reads
 * afterwards, and the clipboard and manual dialog answer as the test has set them.
 */
#include "support/recording_ui.h"

void RecordingUi::MessageBox(void* owner, const char* title, const char* text, BoxIcon icon) {
  boxes.push_back({owner, title, text, icon});
}

void RecordingUi::Beep(BoxIcon icon) { beeps.push_back(icon); }

void RecordingUi::ListAddLine(const char* text) {
  std::lock_guard<std::mutex> hold(linesMutex_);
  lines_.emplace_back(text);
}

void RecordingUi::TraySetTip(void*, const char* text) { tips.emplace_back(text); }

int RecordingUi::ClipboardSetText(void*, const char* text) {
  if (clipboardResult) clipboard.emplace_back(text);
  return clipboardResult;
}

int RecordingUi::ManualDialog(void*, ManualVariant variant, CallRecord* record) {
  dialogCalls++;
  return dialog ? dialog(variant, record) : 0;
}

// Returns a copy made under the lock, so a caller can walk it while another thread adds lines.
std::vector<std::string> RecordingUi::Lines() {
  std::lock_guard<std::mutex> hold(linesMutex_);
  return lines_;
}
