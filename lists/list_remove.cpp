#include "lists/list_remove.h"

#include <cstring>

#include "base/result.h"
#include "lists/list_files.h"
#include "lists/list_index.h"
#include "lists/memfile.h"

namespace {

using LineMatch = bool (*)(const char* line, size_t length, const char* entry);

// The entry of number: a first word that is number itself, so an entry of
// a longer word that merely begins with it (eleven digits, say) is another
// entry and stays. A word ends at a blank, as the lookups read it.
bool NumberMatch(const char* line, size_t length, const char* number) {
  return length >= 10 && std::memcmp(line, number, 10) == 0 && (length == 10 || line[10] == ' ');
}

bool NameMatch(const char* line, size_t length, const char* name) {
  return length == std::strlen(name) && std::memcmp(line, name, length) == 0;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Walks the buffer line by line (a line ends at a run of CR and LF, as the
// memory file reads them) and deletes each matching line with its line ends.
// The number of lines removed, or -1 when a deletion failed.
int RemoveLines(MemFile* list, const char* entry, LineMatch match) {
  int removed = 0;
  int32_t start = 0;
  while (start < list->length) {
    int32_t end = start;
    while (end < list->length && !IsLineEnd(list->buffer[end])) end++;
    if (end > start && match(list->buffer + start, static_cast<size_t>(end - start), entry)) {
      int32_t before = list->length;
      if (mseek(list, start, 0) != kFlagDone || mdelline(list) == kMemFailed) return -1;
      removed++;
      // The bytes after the line moved up to `start`: the index follows.
      ListIndexRemoved(list, start, before - list->length);
      continue;  // the next line now begins at start
    }
    while (end < list->length && IsLineEnd(list->buffer[end])) end++;
    start = end;
  }
  return removed;
}

EditResult NotListed(const char* entry) {
  return EditUnchanged(EditOutcome::kNotListed, NotListedText(entry ? entry : ""));
}

EditResult Remove(Session& session, MemFile* list, const char* entry, int* count, LineMatch match) {
  if (!list) return EditNoList();
  if (!entry || entry[0] == '\0') return NotListed(entry);
  // Onto the file as it is on disk now (reloaded in place: list stays valid).
  ListFilesRefresh(session);
  int removed = RemoveLines(list, entry, match);
  if (removed == 0) return NotListed(entry);
  if (removed > 0 && count) *count = *count > removed ? *count - removed : 0;
  // The write-back is the add's: every list marked unsaved, then this one.
  bool saved = removed > 0 && SaveListAfterAdd(session, list);
  return EditDone(list, EditOutcome::kRemoved, entry, saved);
}

}  // namespace

EditResult RemoveNumber(Session& session, MemFile* list, const char* number, int* count) {
  if (!number || std::strlen(number) != 10) return NotListed(number);
  return Remove(session, list, number, count, NumberMatch);
}

EditResult RemoveName(Session& session, MemFile* list, const char* name, int* count) {
  return Remove(session, list, name, count, NameMatch);
}
