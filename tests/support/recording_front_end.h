// A FrontEnd that records what the core shows, for assertions without a display.
// Install with SetFrontEnd(&ui) in a test and SetFrontEnd(nullptr) after.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/front_end.h"

struct RecordedBox {
  void* owner;
  std::string title;
  std::string text;
  BoxIcon icon;
};

class RecordingFrontEnd : public FrontEnd {
 public:
  void MessageBox(void* owner, const char* title, const char* text, BoxIcon icon) override;
  void Beep(BoxIcon icon) override;
  void ListAddLine(const char* text) override;  // any thread
  void TraySetTip(void* window, const char* text) override;
  int ClipboardSetText(void* owner, const char* text) override;
  int ManualDialog(void* owner, ManualVariant variant, CallRecord* record) override;

  // Copies taken under the lock (lines may come from the call-log thread).
  std::vector<std::string> Lines();

  std::vector<RecordedBox> boxes;
  std::vector<BoxIcon> beeps;
  std::vector<std::string> tips;
  std::vector<std::string> clipboard;
  int clipboardResult = 1;
  // Answers the add dialog; without it the dialog is "cancelled".
  std::function<int(ManualVariant, CallRecord*)> dialog;
  int dialogCalls = 0;

 private:
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};
