// The timeline bar's command in the video pop-up menu.
#include "app/main_form.h"
#include "playback/timeline_form.h"

void TForm1::BindTimeline() { On(imeline1->OnClick, &TForm1::imeline1Click); }

void TForm1::imeline1Click(TObject*) {
  if (!Form18) return;
  Form18->Show();
  Form18->activateWindow();
}
