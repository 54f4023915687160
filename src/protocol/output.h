// The forms a message takes in each protocol, in one place: the session
// writes its messages in these forms and no other.
#pragma once

#include <string>

#include "base/common.h"

// A note the interface shows but does not act on: "# " before it under
// xboard, "info string " under UCI, nothing in the native protocol.
const char *note_prefix(Protocol p);
std::string note_line(Protocol p, const std::string &text);
// A message for the user: xboard's telluser, UCI's info string, the text
// alone in the native protocol.
std::string tell_line(Protocol p, const std::string &text);
