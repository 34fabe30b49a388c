// Auto-resume positions and the recent-files menu.
#include "app/main_form.h"

void TForm1::BuildRecentFilesMenu() {}
void TForm1::AutoResumeOffer(const QString&) {}
