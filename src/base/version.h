// The engine's name, release and banner.
#pragma once

#include <cstdio>

#define BRELMOR_TITLE "Brelmor the Chess Engine!"
// BRELMOR_VERSION, the release number, comes from the build.

// The banner printed at the start of an interactive session.
inline const char *get_prologue() {
  static char buffer[2048];
  snprintf(buffer,
           sizeof buffer,
           "%s %s\n"
           "Copyright (c) 2026 The Brelmor developers. Free software under the MIT licence;\n"
           "it comes with no warranty. Type help for the list of commands.",
           BRELMOR_TITLE,
           BRELMOR_VERSION);
  return buffer;
}
