// The forms a message takes in each protocol.
#include "protocol/output.h"

const char *note_prefix(Protocol p) { return p == XBOARD ? "# " : p == UCI ? "info string " : ""; }

std::string note_line(Protocol p, const std::string &text) { return note_prefix(p) + text + "\n"; }

std::string tell_line(Protocol p, const std::string &text) {
  return (p == XBOARD ? "telluser " : p == UCI ? "info string " : "") + text + "\n";
}
