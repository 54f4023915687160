// The session state, the command loop and the engine's turn.
#include "session.h"

char *arg0 = nullptr;

Board Session::board;
Color Session::our_color = WHITE;
bool Session::op_is_computer = false;
bool Session::running = false;
const char *Session::prompt = nullptr;
UI_Mode Session::ui_mode = INTERACTIVE;
Protocol Session::protocol = NATIVE;
Search_Engine Session::se;
FILE *Session::in = nullptr;
FILE *Session::out = nullptr;
bool Session::tty = false;
bool Session::position_ok = true;
