/*
 * Passes the core's boxes, beeps and list lines to the installed port, or to a silent default that
 * shows nothing.
 */
#include "app/ui_port.h"

#include <atomic>

void UiPort::MessageBox(void*, const char*, const char*, BoxIcon) {}
void UiPort::Beep(BoxIcon) {}
void UiPort::ListAddLine(const char*) {}
void UiPort::TraySetTip(void*, const char*) {}
int UiPort::ClipboardSetText(void*, const char*) { return 1; }
int UiPort::ManualDialog(void*, ManualVariant, CallRecord*) { return 0; }

namespace {

UiPort gSilent;
std::atomic<UiPort*> gPort{&gSilent};

}  // namespace

UiPort& Ui() { return *gPort.load(); }

// A null port puts the silent default back, so Ui() never dereferences null.
void SetUiPort(UiPort* port) { gPort.store(port ? port : &gSilent); }

void ListAddLine(const char* text) { Ui().ListAddLine(text); }

void ShowBox(void* owner, const char* text, BoxIcon icon) {
  Ui().MessageBox(owner, "Vexor", text, icon);
}
