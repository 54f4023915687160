// Prints the magic numbers of the slider lookups as the table that the
// program's start-up reads them from (src/gentables.cpp).
//
// Usage: magic_search
#include <cstdio>

#include "chess/board.h"

int main() {
  const struct {
    Kind slider;
    const char *name;
  } sliders[] = {{ROOK, "ROOK_MAGIC_NUMBERS"}, {BISHOP, "BISHOP_MAGIC_NUMBERS"}};
  for (const auto &s : sliders) {
    uint64 magics[64];
    search_slider_magics(s.slider, magics);
    std::printf("const uint64 %s[64] = {\n", s.name);
    for (int i = 0; i < 64; i++)
      std::printf("%s0x%016llXULL,%s",
                  i % 4 == 0 ? "    " : " ",
                  static_cast<unsigned long long>(magics[i]),
                  i % 4 == 3 ? "\n" : "");
    std::printf("};\n");
  }
  return 0;
}
