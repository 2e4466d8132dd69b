/*
 * Turns the bytes of one connection into requests. The splitter gathers bytes until an LF and
 * passes the line on without its end; the parser then matches it, case and blanks included,
 * against fixed texts to pick a kind. An unfinished line stays in the splitter between calls, so a
 * request may arrive in several pieces.
 */
#include "net/ncid_client_line.h"

#include <cstring>

namespace {

// Sets *rest to the offset just past the prefix, and only on a match. For "HELLO: IDENT: bob" the
// two matches give 7 and 7, so the name starts at 14.
bool StartsWith(const char* line, size_t length, const char* prefix, size_t* rest) {
  size_t n = std::strlen(prefix);
  if (length < n || std::memcmp(line, prefix, n) != 0) return false;
  *rest = n;
  return true;
}

bool Is(const char* line, size_t length, const char* text) {
  return length == std::strlen(text) && std::memcmp(line, text, length) == 0;
}

}  // namespace

NcidRequest ParseNcidClientLine(const char* line, size_t length) {
  NcidRequest request;
  size_t at = 0;
  if (StartsWith(line, length, "HELLO: ", &at)) {
    size_t more = 0;
    if (StartsWith(line + at, length - at, "IDENT: ", &more)) {
      request.kind = NCID_HELLO_IDENT;
      request.text.assign(line + at + more, length - at - more);
    } else if (Is(line + at, length - at, "CMD: no_log")) {
      request.kind = NCID_HELLO_NO_LOG;
    } else {
      request.kind = NCID_HELLO_OTHER;
    }
  } else if (StartsWith(line, length, "MSG: ", &at)) {
    if (at < length) {
      request.kind = NCID_MESSAGE;
      request.text.assign(line + at, length - at);
    }
  } else if (Is(line, length, "REQ: YO")) {
    request.kind = NCID_REQ_YO;
  }
  return request;
}

bool NcidLineSplitter::Put(const char* data, size_t count, Take take, void* context) {
  while (count > 0) {
    const void* found = std::memchr(data, '\n', count);
    size_t part = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : count;
    // One byte more than a line may hold: the CR of its line end.
    if (line_.size() + part > kNcidLineMax + 1) return false;
    line_.append(data, part);
    // Past the limit, unless the byte past it is the CR of a line end.
    if (line_.size() > kNcidLineMax && line_.back() != '\r') return false;
    if (!found) return true;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > kNcidLineMax) return false;
    // The pointer holds only during the call: the buffer is cleared right after it.
    take(line_.data(), line_.size(), context);
    line_.clear();
    data += part + 1;
    count -= part + 1;
  }
  return true;
}
