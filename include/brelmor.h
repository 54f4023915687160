// Umbrella header and the banner.
#pragma once

#include "bits64.h"
#include "board.h"
#include "common.h"
#include "eval.h"
#include "move.h"
#include "phash.h"
#include "search.h"
#include "session.h"
#include "ttable.h"
#include "util.h"

#define BRELMOR_TITLE "Brelmor the Chess Engine!"
#define BRELMOR_REVISION "241_JA"

// The banner printed at the start of an interactive session.
const char *get_prologue();
