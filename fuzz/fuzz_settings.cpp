// The settings reader and writer on any file bytes.
//
// 1. The INI text (app/ini.h): the program's fourteen keys, and one section
//    and key named by the input, are read and compared with a plain model of
//    the reading rules; then each key is written, and after every write the
//    written key reads back as written, every other key reads as before, and
//    no line but the key's own was touched. The result survives a save and a
//    load unchanged.
// 2. LoadSettings over the same bytes as the data folder's "vexor.ini": the
//    settings equal what the model reads (cut to their fields, defaults for
//    missing keys); SaveSettings then LoadSettings gives the same settings
//    back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/session.h"
#include "app/ini.h"
#include "app/settings.h"
#include "fuzz_support.h"

namespace {

struct Key {
  const char* section;
  const char* name;
  bool number;
};

// In the order the settings file holds them.
const Key kKeys[] = {
    {"common", "windowx", true},   {"common", "windowy", true},   {"common", "hang800", true},
    {"common", "hang900", true},   {"common", "nameeqnmbr", true}, {"common", "com", true},
    {"common", "areacode", false}, {"modem", "answer", false},    {"modem", "hangup", false},
    {"modem", "initcmd1", false},  {"modem", "initcmd2", false},  {"modem", "initcmd3", false},
    {"modem", "initcmd4", false},  {"modem", "initcmd5", false},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// ---- The model of the reading rules ---------------------------------------

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && Blank(text[start])) start++;
  while (end > start && Blank(text[end - 1])) end--;
  return text.substr(start, end - start);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = lf == std::string::npos ? text.size() : lf + 1;
  }
  return lines;
}

// The value of section/key, or false when the key is not found.
bool ModelRead(const std::vector<std::string>& lines, const std::string& section,
               const std::string& key, std::string* value) {
  bool inSection = false;
  bool seen = false;
  for (const std::string& line : lines) {
    std::string t = Trimmed(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']', 1);
      if (close != std::string::npos) {
        if (inSection) return false;
        if (!seen && SameName(Trimmed(t.substr(1, close - 1)), section)) {
          seen = inSection = true;
        }
        continue;
      }
    }
    if (!inSection) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos || t[0] == '[') continue;
    std::string name = Trimmed(t.substr(0, eq));
    if (name.empty() || !SameName(name, key)) continue;
    *value = Trimmed(t.substr(eq + 1));
    return true;
  }
  return false;
}

bool ModelRead(const std::string& text, const std::string& section, const std::string& key,
               std::string* value) {
  return ModelRead(Lines(text), section, key, value);
}

int32_t ModelNumber(const std::string& value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  uint32_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; i++) n = n * 10u + (value[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

// ---- Reading through the INI text ------------------------------------------

struct Reading {
  bool found;
  std::string value;  // as IniGetString gives it, NULs and all
};

Reading ReadKey(const IniText* ini, const char* section, const char* key) {
  static char buffer[kIniMaxFileBytes / 256];
  // A key that reads as the default may hold it; a second, different
  // default tells.
  size_t length = IniGetString(ini, section, key, "\x01", buffer, sizeof buffer);
  FuzzCheck(length < sizeof buffer && buffer[length] == '\0', "IniGetString terminates its copy");
  Reading reading;
  reading.found = true;
  if (length == 1 && buffer[0] == '\x01') {
    char other[2];
    IniGetString(ini, section, key, "\x02", other, sizeof other);
    reading.found = other[0] != '\x02';
  }
  reading.value = reading.found ? std::string(buffer, length) : std::string();
  return reading;
}

// The key read through the INI text agrees with the model, for strings, for
// numbers and for a destination too small for the value.
Reading CheckKey(const IniText* ini, const std::string& text, const char* section, const char* key) {
  Reading reading = ReadKey(ini, section, key);
  std::string model;
  bool found = ModelRead(text, section, key, &model);
  if (found != reading.found || (found && model != reading.value)) {
    FuzzFail(std::string("[") + section + "] " + key + " reads " +
             (reading.found ? FuzzShow(reading.value) : "nothing") + ", the rules say " +
             (found ? FuzzShow(model) : "nothing"));
  }
  int32_t number = IniGetInt(ini, section, key, 0x5a5a5a5a);
  FuzzCheck(number == (found ? ModelNumber(model) : 0x5a5a5a5a), "IniGetInt follows the rules");
  char small[5];
  std::memset(small, 0x5a, sizeof small);
  size_t cut = IniGetString(ini, section, key, "", small, sizeof small);
  FuzzCheck(cut == (reading.value.size() < 4 ? reading.value.size() : 4) && small[cut] == '\0' &&
                std::memcmp(small, reading.value.data(), cut) == 0,
            "a short destination gets the value's start, terminated");
  return reading;
}

std::string TextOf(const IniText* ini) {
  return ini->bytes ? std::string(ini->bytes, ini->length) : std::string();
}

// The value as it must read back after a write: cut at its first CR or LF,
// blanks around it dropped.
std::string AsReadBack(const std::string& value) {
  return Trimmed(value.substr(0, value.find_first_of("\r\n")));
}

// The bytes a write removed and the bytes it put in their place.
void Difference(const std::string& before, const std::string& after, std::string* removed,
                std::string* added) {
  size_t shorter = before.size() < after.size() ? before.size() : after.size();
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) prefix++;
  size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    suffix++;
  }
  *removed = before.substr(prefix, before.size() - prefix - suffix);
  *added = after.substr(prefix, after.size() - prefix - suffix);
}

// Values a write may carry, from the ordinary to the hostile.
const char* const kValues[] = {
    "ATH1", "", "-1", "4294967295", "  blanks around  ", "cut\r\nhere", "\rstarts with CR",
    "tab\there", "[section]", "=;", "AT#CID=1", "a value that is longer than any field of the "
    "settings in the program, so that reading it back into its field has to cut it short, which "
    "must never write past the end of that field or lose its terminator along the way, ever",
};

uint32_t Hash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 16777619u;
  return h;
}

// The first line of the input, split at its first "/", names a section and
// a key of the input's own choosing.
void InputNames(const std::string& text, std::string* section, std::string* key) {
  std::string first = text.substr(0, text.find('\n'));
  size_t slash = first.find('/');
  *section = first.substr(0, slash);
  *key = slash == std::string::npos ? "key" : first.substr(slash + 1);
  section->resize(std::strlen(section->c_str()));
  key->resize(std::strlen(key->c_str()));
}

void CheckIniText(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  IniText ini;
  IniInit(&ini);
  FuzzCheck(IniSetText(&ini, input.data(), input.size()) == 1, "IniSetText takes the bytes");
  FuzzCheck(TextOf(&ini) == input, "IniSetText keeps every byte");

  std::string ownSection;
  std::string ownKey;
  InputNames(input, &ownSection, &ownKey);

  std::vector<Key> keys(kKeys, kKeys + kKeyCount);
  keys.push_back({ownSection.c_str(), ownKey.c_str(), false});
  std::vector<Reading> readings;
  for (const Key& k : keys) readings.push_back(CheckKey(&ini, input, k.section, k.name));

  uint32_t pick = Hash(data, size);
  for (size_t i = 0; i < keys.size(); i++) {
    const Key& k = keys[i];
    std::string value = kValues[(pick + i) % (sizeof kValues / sizeof kValues[0])];
    // A value the file itself holds, now and then, so rewriting a key with
    // what it had is covered too.
    if ((pick >> (i % 24)) & 1) value = readings[(i + 1) % readings.size()].value.c_str();
    std::string before = TextOf(&ini);
    if (!IniSetString(&ini, k.section, k.name, value.c_str())) {
      FuzzCheck(TextOf(&ini) == before, "a refused write leaves the text alone");
      continue;
    }
    std::string after = TextOf(&ini);
    std::string removed;
    std::string added;
    Difference(before, after, &removed, &added);
    if (readings[i].found) {
      // Only the value of the key's own line changed.
      if (removed.find('\n') != std::string::npos || added.find('\n') != std::string::npos) {
        FuzzFail(std::string("writing ") + k.name + " touched another line: removed " +
                 FuzzShow(removed) + ", added " + FuzzShow(added));
      }
    } else {
      FuzzCheck(removed.empty(), "adding a key removes nothing");
    }
    readings[i] = CheckKey(&ini, after, k.section, k.name);
    if (!readings[i].found || readings[i].value != AsReadBack(value)) {
      FuzzFail(std::string("[") + k.section + "] " + k.name + " written as " + FuzzShow(value) +
               " reads back " + FuzzShow(readings[i].value));
    }
    // The other keys by the model here (the reader agrees with the model on
    // every key of the final text below).
    const std::vector<std::string> afterLines = Lines(after);
    for (size_t j = 0; j < keys.size(); j++) {
      if (j == i) continue;
      // The input's own names may name the same key.
      if (SameName(keys[j].section, k.section) && SameName(keys[j].name, k.name)) {
        readings[j] = readings[i];
        continue;
      }
      Reading now;
      now.found = ModelRead(afterLines, keys[j].section, keys[j].name, &now.value);
      if (now.found != readings[j].found || now.value != readings[j].value) {
        FuzzFail(std::string("writing ") + k.name + " changed " + keys[j].name + " from " +
                 FuzzShow(readings[j].value) + " to " + FuzzShow(now.value));
      }
    }
  }

  for (const Key& k : keys) CheckKey(&ini, TextOf(&ini), k.section, k.name);

  // Saved and loaded again, the text is the same bytes.
  const std::string path = FuzzPath("ini.txt");
  FuzzCheck(IniSave(&ini, path.c_str()) == 1, "IniSave writes the file");
  IniText again;
  IniInit(&again);
  FuzzCheck(IniLoad(&again, path.c_str()) == INI_LOADED, "IniLoad reads the saved file");
  FuzzCheck(TextOf(&again) == TextOf(&ini), "the saved text loads back byte for byte");
  IniFree(&again);
  IniFree(&ini);
}

// ---- LoadSettings and SaveSettings ----------------------------------------

struct Settings {
  int32_t ints[6];
  std::string texts[8];
};

// The settings of session, in the order of kKeys.
Settings Current(const Session& session) {
  Settings s;
  int32_t ints[6] = {session.windowPlace.windowX, session.windowPlace.windowY, session.app.hang800,
                     session.app.hang900, session.app.nameEqNumber, session.app.comPort};
  std::memcpy(s.ints, ints, sizeof ints);
  const char* texts[8] = {session.app.areaCodePath, session.app.answerCmd,   session.app.hangupCmd,
                          session.app.initCmds[0],  session.app.initCmds[1], session.app.initCmds[2],
                          session.app.initCmds[3],  session.app.initCmds[4]};
  const size_t sizes[8] = {sizeof session.app.areaCodePath, sizeof session.app.answerCmd,
                           sizeof session.app.hangupCmd,    sizeof session.app.initCmds[0],
                           sizeof session.app.initCmds[1],  sizeof session.app.initCmds[2],
                           sizeof session.app.initCmds[3],  sizeof session.app.initCmds[4]};
  for (int i = 0; i < 8; i++) {
    FuzzCheck(std::memchr(texts[i], 0, sizes[i]) != nullptr, "a text setting ends in its field");
    s.texts[i] = texts[i];
  }
  return s;
}

void CheckLoadSettings(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string file = FuzzPath("Vexor/vexor.ini");
  FuzzWriteFile(file, data, size);

  auto session = std::make_unique<Session>();
  FuzzCheck(LoadSettings(session.get()) == 1, "LoadSettings finds the data folder");
  FuzzCheck(std::strcmp(session->settingsPath, file.c_str()) == 0,
            "the settings file is the folder's");
  Settings loaded = Current(*session);

  // What the rules read, cut to the field, with the defaults of a 1024 x 768
  // screen and of the modem commands.
  const int32_t intDefaults[6] = {128, 96, 0, 0, 0, 0};
  const char* const textDefaults[8] = {"", "ATH1", "ATH0", "ATE0", "ATH0", "AT#CID=1", "", ""};
  const size_t textSizes[8] = {260, 64, 64, 64, 64, 64, 64, 64};
  const std::vector<std::string> inputLines = Lines(input);
  for (size_t i = 0; i < kKeyCount; i++) {
    std::string model;
    bool found = ModelRead(inputLines, kKeys[i].section, kKeys[i].name, &model);
    if (kKeys[i].number) {
      int32_t expected = found ? ModelNumber(model) : intDefaults[i];
      if (loaded.ints[i] != expected) FuzzFail(std::string("LoadSettings: ") + kKeys[i].name);
    } else {
      size_t t = i - 6;
      std::string expected = found ? model.substr(0, textSizes[t] - 1) : textDefaults[t];
      if (loaded.texts[t] != expected.c_str()) {
        FuzzFail(std::string("LoadSettings: ") + kKeys[i].name + " is " +
                 FuzzShow(loaded.texts[t]) + ", the rules say " + FuzzShow(expected));
      }
    }
  }

  // Saved and loaded again: the same settings, except that a text is written
  // up to its first CR or LF and read back without blanks around it.
  SaveSettings(session.get());
  auto again = std::make_unique<Session>();
  FuzzCheck(LoadSettings(again.get()) == 1, "LoadSettings reads the saved file");
  Settings reloaded = Current(*again);
  for (int i = 0; i < 6; i++) {
    if (reloaded.ints[i] != loaded.ints[i]) {
      FuzzFail(std::string("a saved number does not load back: ") + kKeys[i].name);
    }
  }
  for (int t = 0; t < 8; t++) {
    if (reloaded.texts[t] != AsReadBack(loaded.texts[t])) {
      FuzzFail(std::string("a saved text does not load back: ") + kKeys[t + 6].name + " was " +
               FuzzShow(loaded.texts[t]) + ", is " + FuzzShow(reloaded.texts[t]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSkipFsync();
  // The data folder "Vexor" is made in the private folder on the first load.
  setenv("APPDATA", FuzzFolder().c_str(), 1);
  auto session = std::make_unique<Session>();
  FuzzCheck(LoadSettings(session.get()) == 1, "LoadSettings makes the data folder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Larger files are refused by the loader; the rules are the same for any size.
  if (size > 65536) return 0;
  CheckIniText(data, size);
  CheckLoadSettings(data, size);
  return 0;
}
