#include "lists/list_index.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lists/list_files.h"
#include "lists/list_lines.h"
#include "lists/memfile.h"

int listIndexFailBuild = 0;

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Calls piece(line, position) for every piece the line reader gives from
// from up to to, which must be a piece boundary (the end of the content or
// the start of a line). A piece begins at 0, or after a run of line ends,
// never inside one: only at 0 does the reader give the empty piece that
// stands for a run. The list's position is kept.
template <typename Piece>
void ForEachPiece(MemFile* list, int32_t from, int32_t to, Piece piece) {
  const int32_t kept = mtell(list);
  if (from > 0) {
    while (from < list->length && IsLineEnd(list->buffer[from])) from++;
  }
  if (mseek(list, from, 0) == 0) {
    char line[kListLineRead];
    for (int32_t at = mtell(list); at < to; at = mtell(list)) {
      if (mgets(line, kListLineRead, list) != 0) break;
      piece(line, at);
    }
  }
  mseek(list, kept, 0);
}

// --- Numbers ---------------------------------------------------------------------
//
// The ten characters as a code of ten 4-bit places, the first place highest
// (so a file in ascending order gives ascending codes): a digit's value; an
// entry's '?' is 0 with its place left out of the group's mask; a wanted
// number's '?' is 0xA, which no digit of an entry equals, so that it is
// covered only by an entry's '?'.
constexpr uint64_t kWantedWildcard = 0xA;

struct NumberEntry {
  uint64_t code;
  int32_t position;
};

bool operator<(const NumberEntry& a, const NumberEntry& b) {
  return a.code != b.code ? a.code < b.code : a.position < b.position;
}

// The entries with the same places fixed, in order of code and then of
// position, so the first entry of a code is its first line in the file. Two
// arrays side by side rather than one of pairs: 12 bytes an entry instead of
// 16, and a change moves the positions alone.
struct NumberGroup {
  uint64_t mask;
  std::vector<uint64_t> codes;
  std::vector<int32_t> positions;

  size_t Before(const NumberEntry& entry) const {  // where entry goes in
    size_t low = 0, high = codes.size();
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      if (NumberEntry{codes[middle], positions[middle]} < entry) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }
  void Insert(const NumberEntry& entry) {
    size_t at = Before(entry);
    codes.insert(codes.begin() + static_cast<ptrdiff_t>(at), entry.code);
    positions.insert(positions.begin() + static_cast<ptrdiff_t>(at), entry.position);
  }
};

struct NumberIndex {
  std::vector<NumberGroup> groups;
};

void EntryCode(const char* line, uint64_t* mask, uint64_t* code) {
  *mask = 0;
  *code = 0;
  for (int i = 0; i < 10; i++) {
    if (line[i] == '?') continue;
    *mask |= uint64_t{0xF} << (4 * (9 - i));
    *code |= static_cast<uint64_t>(line[i] - '0') << (4 * (9 - i));
  }
}

// False for a number that no entry can cover: not ten characters of digits
// and '?'.
bool WantedCode(const char* number, uint64_t* code) {
  *code = 0;
  for (int i = 0; i < 10; i++) {
    char c = number[i];
    uint64_t place;
    if (c >= '0' && c <= '9') {
      place = static_cast<uint64_t>(c - '0');
    } else if (c == '?') {
      place = kWantedWildcard;
    } else {
      return false;  // also the end of a shorter number
    }
    *code |= place << (4 * (9 - i));
  }
  return number[10] == '\0';
}

NumberGroup& GroupOf(NumberIndex& index, uint64_t mask) {
  for (NumberGroup& group : index.groups) {
    if (group.mask == mask) return group;
  }
  index.groups.push_back(NumberGroup{mask, {}, {}});
  return index.groups.back();
}

// Every entry of the pieces in from..to, each put in its place.
void AddNumberPieces(MemFile* list, NumberIndex& index, int32_t from, int32_t to) {
  ForEachPiece(list, from, to, [&](const char* line, int32_t at) {
    if (!IsNumberEntry(line)) return;
    uint64_t mask, code;
    EntryCode(line, &mask, &code);
    GroupOf(index, mask).Insert(NumberEntry{code, at});
  });
}

void BuildNumbers(MemFile* list, NumberIndex& index) {
  index.groups.clear();
  // Gathered in file order by layout, then each group sorted once; list
  // editing keeps the file in order, so most groups come sorted.
  std::vector<std::pair<uint64_t, std::vector<NumberEntry>>> gathered;
  ForEachPiece(list, 0, list->length, [&](const char* line, int32_t at) {
    if (!IsNumberEntry(line)) return;
    uint64_t mask, code;
    EntryCode(line, &mask, &code);
    auto group = std::find_if(gathered.begin(), gathered.end(),
                              [mask](const auto& g) { return g.first == mask; });
    if (group == gathered.end()) group = gathered.insert(gathered.end(), {mask, {}});
    group->second.push_back(NumberEntry{code, at});
  });
  for (auto& [mask, entries] : gathered) {
    if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
    NumberGroup& group = GroupOf(index, mask);
    group.codes.reserve(entries.size());
    group.positions.reserve(entries.size());
    for (const NumberEntry& e : entries) {
      group.codes.push_back(e.code);
      group.positions.push_back(e.position);
    }
    std::vector<NumberEntry>().swap(entries);
  }
}

int32_t FirstNumber(const NumberIndex& index, const char* number) {
  uint64_t wanted;
  if (!WantedCode(number, &wanted)) return -1;
  int32_t first = -1;
  for (const NumberGroup& group : index.groups) {
    uint64_t code = wanted & group.mask;
    auto hit = std::lower_bound(group.codes.begin(), group.codes.end(), code);
    if (hit == group.codes.end() || *hit != code) continue;
    int32_t position = group.positions[static_cast<size_t>(hit - group.codes.begin())];
    if (first < 0 || position < first) first = position;
  }
  return first;
}

// The pieces that began in from..oldEnd are gone, those from oldEnd on moved
// by delta, and the pieces now in from..newEnd are read in.
void EditNumbers(MemFile* list, NumberIndex& index, int32_t from, int32_t oldEnd, int32_t newEnd,
                 int32_t delta) {
  for (NumberGroup& group : index.groups) {
    // One pass over the positions, which is the whole cost of a change to a
    // long list; the entries gone are marked -1 and taken out after.
    size_t gone = 0;
    for (int32_t& position : group.positions) {
      const int32_t p = position;
      const bool dropped = p >= from && p < oldEnd;
      gone += dropped;
      position = dropped ? -1 : (p >= oldEnd ? p + delta : p);
    }
    if (gone == 0) continue;
    auto firstGone = std::find(group.positions.begin(), group.positions.end(), -1);
    size_t kept = static_cast<size_t>(firstGone - group.positions.begin());
    for (size_t i = kept; i < group.positions.size(); i++) {
      if (group.positions[i] < 0) continue;
      group.codes[kept] = group.codes[i];
      group.positions[kept++] = group.positions[i];
    }
    group.codes.resize(kept);
    group.positions.resize(kept);
  }
  std::erase_if(index.groups, [](const NumberGroup& g) { return g.codes.empty(); });
  AddNumberPieces(list, index, from, newEnd);
}

// --- Names -----------------------------------------------------------------------

struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// The longest core a piece can hold.
constexpr size_t kCoreMax = kListLineRead - 1;

// One kind's cores, each with the number of lines that give it, and how many
// distinct cores there are of each length, so a name is tried only at the
// lengths some core has.
struct CoreSet {
  std::unordered_map<std::string, uint32_t, ViewHash, std::equal_to<>> lines;
  uint32_t ofLength[kCoreMax + 1] = {};

  bool Has(std::string_view text) const { return lines.find(text) != lines.end(); }
};

struct NameEntry {
  int32_t position;
  NameLineKind kind;
  const std::string* core;  // the key in its set: nodes stay where they are
};

struct NameIndex {
  CoreSet kinds[NAME_LINE_CONTAINS + 1];  // by NameLineKind; NONE stays empty
  std::vector<NameEntry> entries;          // by position
};

void ReadNamePieces(MemFile* list, NameIndex& index, int32_t from, int32_t to,
                    std::vector<NameEntry>& into) {
  ForEachPiece(list, from, to, [&](const char* line, int32_t at) {
    NameLine name = ReadNameLine(line);
    if (name.kind == NAME_LINE_NONE) return;
    CoreSet& set = index.kinds[name.kind];
    auto [node, added] = set.lines.try_emplace(std::string(name.core, name.length), 0);
    node->second++;
    if (added) set.ofLength[name.length]++;
    into.push_back(NameEntry{at, name.kind, &node->first});
  });
}

void ForgetName(NameIndex& index, const NameEntry& entry) {
  CoreSet& set = index.kinds[entry.kind];
  auto node = set.lines.find(*entry.core);
  if (node == set.lines.end()) return;
  if (--node->second == 0) {
    set.ofLength[node->first.size()]--;
    set.lines.erase(node);
  }
}

void BuildNames(MemFile* list, NameIndex& index) {
  for (CoreSet& set : index.kinds) set = CoreSet{};
  index.entries.clear();
  ReadNamePieces(list, index, 0, list->length, index.entries);
  index.entries.shrink_to_fit();
}

bool NameMatches(const NameIndex& index, const char* name) {
  const size_t length = std::strlen(name);
  if (index.kinds[NAME_LINE_EXACT].Has(std::string_view(name, length))) return true;
  const CoreSet& begins = index.kinds[NAME_LINE_BEGINS];
  const CoreSet& ends = index.kinds[NAME_LINE_ENDS];
  const CoreSet& contains = index.kinds[NAME_LINE_CONTAINS];
  const size_t longest = std::min(length, kCoreMax);
  for (size_t n = 1; n <= longest; n++) {
    if (begins.ofLength[n] && begins.Has(std::string_view(name, n))) return true;
    if (ends.ofLength[n] && ends.Has(std::string_view(name + length - n, n))) return true;
    if (!contains.ofLength[n]) continue;
    for (size_t at = 0; at + n <= length; at++) {
      if (contains.Has(std::string_view(name + at, n))) return true;
    }
  }
  return false;
}

void EditNames(MemFile* list, NameIndex& index, int32_t from, int32_t oldEnd, int32_t newEnd,
               int32_t delta) {
  auto byPosition = [](const NameEntry& e, int32_t at) { return e.position < at; };
  auto first = std::lower_bound(index.entries.begin(), index.entries.end(), from, byPosition);
  auto last = std::lower_bound(first, index.entries.end(), oldEnd, byPosition);
  for (auto e = first; e != last; ++e) ForgetName(index, *e);
  auto rest = index.entries.erase(first, last);
  for (auto e = rest; e != index.entries.end(); ++e) e->position += delta;
  std::vector<NameEntry> added;
  ReadNamePieces(list, index, from, newEnd, added);
  index.entries.insert(rest, added.begin(), added.end());
}

// --- The table -------------------------------------------------------------------

// The three lists of a run and the odd list a test makes beside them.
constexpr int kSlots = 8;

struct Slot {
  const MemFile* list = nullptr;  // compared, never followed, once freed
  ListIndexKind kind = LIST_INDEX_NUMBERS;
  uint64_t serial = 0;  // what the index reflects: the list's serial,
  uint32_t edits = 0;   // edit count
  int32_t length = 0;   // and content length
  bool failed = false;  // memory ran out building it: none for this content
  uint64_t lastUse = 0;
  NumberIndex numbers;
  NameIndex names;
};

Slot slots[kSlots];
uint64_t useClock = 0;
int builds = 0;

void Empty(Slot& slot) {
  slot.list = nullptr;
  slot.failed = false;
  slot.numbers = NumberIndex{};
  slot.names = NameIndex{};
}

void Reflect(Slot& slot, const MemFile* list) {
  slot.serial = list->serial;
  slot.edits = list->edits;
  slot.length = list->length;
}

bool Reflects(const Slot& slot, const MemFile* list) {
  return slot.serial == list->serial && slot.edits == list->edits && slot.length == list->length;
}

void Build(Slot& slot, MemFile* list) {
  builds++;
  slot.failed = false;
  Reflect(slot, list);
  try {
    if (listIndexFailBuild > 0 && --listIndexFailBuild == 0) throw std::bad_alloc();
    if (slot.kind == LIST_INDEX_NUMBERS) {
      BuildNumbers(list, slot.numbers);
    } else {
      BuildNames(list, slot.names);
    }
  } catch (const std::bad_alloc&) {
    slot.numbers = NumberIndex{};
    slot.names = NameIndex{};
    slot.failed = true;
  }
}

Slot* Find(const MemFile* list, ListIndexKind kind) {
  for (Slot& slot : slots) {
    if (slot.list == list && slot.kind == kind) return &slot;
  }
  return nullptr;
}

// The list's slot of that kind, taken (the least used one emptied) when it
// has none.
Slot& Take(const MemFile* list, ListIndexKind kind) {
  if (Slot* slot = Find(list, kind)) return *slot;
  Slot* chosen = &slots[0];
  for (Slot& slot : slots) {
    if (!slot.list) {
      chosen = &slot;
      break;
    }
    if (slot.lastUse < chosen->lastUse) chosen = &slot;
  }
  Empty(*chosen);
  chosen->list = list;
  chosen->kind = kind;
  chosen->serial = 0;
  return *chosen;
}

// The list's index of that kind for its content as it is now; nullptr when
// memory runs out for it.
Slot* Current(MemFile* list, ListIndexKind kind) {
  Slot& slot = Take(list, kind);
  slot.lastUse = ++useClock;
  // A slot just taken reflects nothing: no list has serial 0.
  if (!Reflects(slot, list)) Build(slot, list);
  return slot.failed ? nullptr : &slot;
}

// The change told by ListIndexEdited, in place; false when it does not fit
// what the index reflects.
bool Edit(Slot& slot, MemFile* list, int32_t at, int32_t removed, int32_t inserted) {
  if (slot.failed || slot.edits + 1 != list->edits) return false;
  const int32_t length = list->length;
  if (at < 0 || removed < 0 || inserted < 0 || at > length - inserted ||
      at > slot.length - removed || slot.length - removed != length - inserted) {
    return false;
  }
  // From the start of the line the change begins in (the line before it may
  // now run on into it) to the start of the first line that begins after
  // the change's last byte: the lines after that are the old ones, moved.
  const char* bytes = list->buffer;
  int32_t from = at;
  while (from > 0 && !IsLineEnd(bytes[from - 1])) from--;
  int32_t newEnd = at + inserted;
  while (newEnd < length && !IsLineEnd(bytes[newEnd])) newEnd++;
  while (newEnd < length && IsLineEnd(bytes[newEnd])) newEnd++;
  const int32_t delta = inserted - removed;
  const int32_t oldEnd = newEnd - delta;
  try {
    if (slot.kind == LIST_INDEX_NUMBERS) {
      EditNumbers(list, slot.numbers, from, oldEnd, newEnd, delta);
    } else {
      EditNames(list, slot.names, from, oldEnd, newEnd, delta);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  Reflect(slot, list);
  return true;
}

}  // namespace

void ListIndexBuild(MemFile* list, ListIndexKind kind) {
  if (!list) return;
  Slot& slot = Take(list, kind);
  slot.lastUse = ++useClock;
  Build(slot, list);
}

void ListIndexDrop(const MemFile* list) {
  if (!list) return;
  for (Slot& slot : slots) {
    if (slot.list == list) Empty(slot);
  }
}

void ListIndexEdited(MemFile* list, int32_t at, int32_t removed, int32_t inserted) {
  if (!list) return;
  for (Slot& slot : slots) {
    if (slot.list != list) continue;
    if (slot.serial != list->serial) {
      // Left by a freed list at the same address: of no use to anyone.
      Empty(slot);
      continue;
    }
    if (!Edit(slot, list, at, removed, inserted)) Build(slot, list);
  }
}

int32_t ListIndexFirstNumber(MemFile* list, const char* number) {
  if (!list || !number) return -1;
  Slot* slot = Current(list, LIST_INDEX_NUMBERS);
  return slot ? FirstNumber(slot->numbers, number) : kListIndexNone;
}

int32_t ListIndexNameMatches(MemFile* list, const char* name) {
  if (!list || !name) return 0;
  Slot* slot = Current(list, LIST_INDEX_NAMES);
  return slot ? (NameMatches(slot->names, name) ? 1 : 0) : kListIndexNone;
}

int ListIndexBuilds() { return builds; }
