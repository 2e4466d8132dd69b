/*
 * Sends the core's interface requests through one atomic pointer that always has a target, and can
 * flatten a box into one printable line.
 */
#include "base/front_end.h"

#include <atomic>

#include "base/log.h"

void FrontEnd::MessageBox(const char*, const char*, BoxIcon) {}
void FrontEnd::Beep(BoxIcon) {}
void FrontEnd::ListAddLine(const char*) {}
int FrontEnd::ClipboardSetText(const char*) { return 1; }
// 0 reads as Cancel, and the record is left untouched.
int FrontEnd::ManualDialog(const Session&, ManualVariant, CallRecord*) { return 0; }

namespace {

FrontEnd gSilent;
// Starts at gSilent, and SetFrontEnd swaps null for it, so Front can dereference without a check.
std::atomic<FrontEnd*> gPort{&gSilent};

}  // namespace

FrontEnd& Front() { return *gPort.load(); }

void SetFrontEnd(FrontEnd* port) { gPort.store(port ? port : &gSilent); }

void ListAddLine(const char* text) { Front().ListAddLine(text); }

void ShowBox(const char* text, BoxIcon icon) {
  // What was logged before the box is in the log before the box waits.
  LogDeferredFlush();
  Front().MessageBox("Vexor", text, icon);
}

const char* BoxIconName(BoxIcon icon) {
  switch (icon) {
    case BOX_ICON_ERROR:
      return "error";
    case BOX_ICON_WARNING:
      return "warning";
    case BOX_ICON_INFORMATION:
      return "information";
    case BOX_ICON_NONE:
      // Leaves the switch, so a value outside the enum also gives "none".
      break;
  }
  return "none";
}

std::string PrintedBox(const char* title, const char* text, BoxIcon icon) {
  std::string line("box: ");
  line += BoxIconName(icon);
  line += ' ';
  line += title ? title : "";
  line += ": ";
  for (const char* p = text ? text : ""; *p; p++) {
    if (*p == '\r') {
      line += "\\n";
      // Skips the LF of a CR LF pair, so the pair gives one \n, while LF CR gives two.
      if (p[1] == '\n') p++;
    } else if (*p == '\n') {
      line += "\\n";
    } else {
      line += *p;
    }
  }
  return line;
}
