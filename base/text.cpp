#include "base/text.h"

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
