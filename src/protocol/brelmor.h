// Umbrella header and the banner.
#pragma once

#include "base/bits64.h"
#include "base/common.h"
#include "base/util.h"
#include "chess/board.h"
#include "chess/move.h"
#include "classic/search.h"
#include "classic/ttable.h"
#include "eval/eval.h"
#include "eval/phash.h"
#include "protocol/session.h"

#define BRELMOR_TITLE "Brelmor the Chess Engine!"
// BRELMOR_VERSION, the release number, comes from the build.

#include <cstdio>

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
