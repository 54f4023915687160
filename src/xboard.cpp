// Entering xboard mode and the feature announcement.
#include "brelmor.h"

bool Session::set_xboard_mode(const string_vector &) {
  protocol = XBOARD;
  ui_mode = BATCH;
  fprintf(out, "tellicsnoalias set 1 %s v%s\n", BRELMOR_TITLE, BRELMOR_REVISION);
  fprintf(out, "tellicsnoalias kibitz Brelmor! v%s says hello!\n", BRELMOR_REVISION);
  return true;
}

void Session::announce_features() {
  fprintf(out, "feature ping=1\n");
  fprintf(out, "feature setboard=1\n");
  fprintf(out, "feature playother=1\n");
  fprintf(out, "feature san=0\n");
  fprintf(out, "feature usermove=1\n");
  fprintf(out, "feature time=1\n");
  fprintf(out, "feature draw=1\n");
  fprintf(out, "feature sigint=0\n");
  fprintf(out, "feature sigterm=1\n");
  fprintf(out, "feature reuse=1\n");
  fprintf(out, "feature analyze=0\n");
  fprintf(out, "feature myname=\"%s\"\n", arg0 ? arg0 : "brelmor");
  fprintf(out, "feature colors=0\n");
  fprintf(out, "feature ics=1\n");
  fprintf(out, "feature name=1\n");
  fprintf(out, "feature pause=1\n");
  fprintf(out, "feature done=1\n");
}
