#include "playback/playlist_editor_form.h"

TForm16* Form16 = nullptr;

TForm16::TForm16() {
  setObjectName("Form16");
  SetCaption("ZOL Player Playlist Editor");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
}

void TForm16::FormCreate(vcl::TObject*) {}
