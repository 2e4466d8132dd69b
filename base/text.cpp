/*
 * Edits, compares and escapes single-byte text without a locale. Both comparisons fold through
 * FoldAscii and both control-byte functions ask IsControlByte, so a change to either rule reaches
 * its users together. DropLongDistanceOne likewise leaves the test to WithoutLongDistanceOne.
 */
#include "base/text.h"

#include <cstdio>
#include <cstring>

void TrimTrailing(char* text, char ch) {
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ch) {
    text[--length] = '\0';
  }
}

int IsAllDigits(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p < '0' || *p > '9') return 0;
  }
  return 1;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int CompareIgnoringCase(const char* a, const char* b) {
  for (;; a++, b++) {
    // Unsigned, so a byte of 0x80 or more sorts after ASCII even where char is signed.
    int ca = static_cast<unsigned char>(FoldAscii(*a));
    int cb = static_cast<unsigned char>(FoldAscii(*b));
    if (ca != cb) return ca - cb;
    // Equal and NUL means both ended; a shorter text already differed at its NUL.
    if (ca == 0) return 0;
  }
}

int SameIgnoringCase(const char* text, size_t length, const char* word) {
  if (std::strlen(word) != length) return 0;
  for (size_t i = 0; i < length; i++) {
    if (FoldAscii(text[i]) != FoldAscii(word[i])) return 0;
  }
  return 1;
}

const char* WithoutLongDistanceOne(const char* number) {
  if (std::strlen(number) == 11 && number[0] == '1') return number + 1;
  return number;
}

void DropLongDistanceOne(char* number) {
  const char* ten = WithoutLongDistanceOne(number);
  // The ranges overlap, hence memmove; 11 bytes move, ten characters and the NUL.
  if (ten != number) std::memmove(number, ten, std::strlen(ten) + 1);
}

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

long FirstControlByte(std::string_view text) {
  for (size_t i = 0; i < text.size(); i++) {
    if (IsControlByte(static_cast<unsigned char>(text[i]))) return static_cast<long>(i);
  }
  return -1;
}

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (!IsControlByte(byte)) {
      out += c;
      continue;
    }
    // Four characters and the NUL, as in \x1b for ESC.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
  }
  return out;
}
