/*
 * Defines the command table and its two readers: the lookup by name and argument count, and the
 * usage text. Row order is both the search order and the order of the usage lines.
 */
#include "app/control_table.h"

#include <algorithm>

#include "app/control_commands.h"

namespace {

// The usage's column where the help begins, counted from "vexor-ctl".
constexpr size_t kHelpColumn = 37;

}  // namespace

// Built once, on the first call, and kept until the program ends, so pointers to its rows may be
// held.
const std::vector<ControlCommand>& ControlCommands() {
  using P = ControlPlace;
  // block and friend share a handler, as do unblock and unfriend; the handler tells them apart by
  // words[0], so renaming a row means changing that test too.
  static const std::vector<ControlCommand> table = {
      {"status", "", 0, 0, "online or offline, the port, calls this run, the modem", P::kProgram,
       false, ControlStatus},
      {"folder", "", 0, 0, nullptr, P::kProgram, false, ControlFolder},
      {"calls", "[N]", 0, 1, "the last N call-log lines (10)", P::kFiles, false, nullptr},
      {"block", "NUMBER [NAME]", 1, 2, "without NAME: the newest call of NUMBER in the call log",
       P::kLists, true, ControlBlock},
      {"block-name", "NAME", 1, 1, "a name or name pattern (* for any run of characters)",
       P::kLists, true, ControlBlockName},
      {"friend", "NUMBER NAME", 2, 2, "", P::kLists, true, ControlBlock},
      {"unblock", "NUMBER", 1, 1, "", P::kLists, true, ControlUnblock},
      {"unblock-name", "NAME", 1, 1, "", P::kLists, true, ControlUnblockName},
      {"unfriend", "NUMBER", 1, 1, "", P::kLists, true, ControlUnblock},
      {"list", "numbers|names|friends", 1, 1, "", P::kFiles, false, nullptr},
      {"reload", "", 0, 0, "settings and lists again from their files", P::kProgram, true,
       ControlReload},
      {"get", "KEY", 1, 1, "a setting's value", P::kSettings, false, ControlGet},
      {"set", "KEY VALUE", 2, 2, "a setting, stored as View > Options stores it",
       P::kSettings, true, ControlSet},
  };
  return table;
}

const ControlCommand* FindControlCommand(const std::string& name, size_t args) {
  for (const ControlCommand& command : ControlCommands()) {
    // A wrong count looks the same to the caller as an unknown name: block matches with 1 or 2
    // arguments, but 0 or 3 give nullptr.
    if (name == command.name && args >= command.minArgs && args <= command.maxArgs) {
      return &command;
    }
  }
  return nullptr;
}

std::string ControlUsage(const char* more) {
  std::string usage;
  auto line = [&usage](std::string form, const char* help) {
    // Both prefixes are seven characters wide, so the forms line up.
    usage += usage.empty() ? "usage: " : "       ";
    // Pads to the help column, or one blank past a longer form: "vexor-ctl status" has 16
    // characters and gets 21 blanks, while a form of 40 would grow to 41.
    if (help[0] != '\0') form.resize(std::max(form.size() + 1, kHelpColumn), ' ');
    usage += form + help + "\n";
  };
  for (const ControlCommand& command : ControlCommands()) {
    if (!command.help) continue;
    std::string form = std::string("vexor-ctl ") + command.name;
    if (command.arguments[0] != '\0') form += std::string(" ") + command.arguments;
    line(form, command.help);
  }
  // Inserted as it stands, without prefix or padding, so the caller aligns it; it must not be
  // null.
  usage += more;
  line("vexor-ctl --line NAME COMMAND...", "one line's service (--system: the system's)");
  line("vexor-ctl --help | --version", "");
  return usage;
}
