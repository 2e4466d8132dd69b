#include "list_actions.h"

#include <cstring>
#include <new>

#include "box_owner.h"
#include "lists/list_edit.h"
#include "tray.h"

namespace {

// The row texts handed to the list actions: 256 bytes, at most 254 characters.
constexpr int kRowBuffer = 256;
constexpr int kRowTextMax = 254;

}  // namespace

bool IsListAction(int id) {
  return id == kCmdCopyNumber || id == kCmdBlockNumber || id == kCmdBlockName || id == kCmdAddFriend;
}

void RunListAction(Session& session, int id, const QByteArray& row, QWidget* window) {
  if (!IsListAction(id)) return;
  RowText line(new (std::nothrow) char[kRowBuffer]);
  if (!line) return;
  QByteArray text = row.left(kRowTextMax);
  std::memcpy(line.get(), text.constData(), static_cast<size_t>(text.size()));
  line[text.size()] = '\0';
  // The edit's boxes and its add dialog stand over the window that asked.
  BoxOwnerScope over(window);
  switch (id) {
    case kCmdCopyNumber:
      CopyNumber(std::move(line));
      break;
    case kCmdBlockNumber:
      AddBlockedNumber(session, std::move(line));
      break;
    case kCmdBlockName:
      AddBlockedName(session, std::move(line));
      break;
    case kCmdAddFriend:
      AddFriend(session, std::move(line));
      break;
  }
}
