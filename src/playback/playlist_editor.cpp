// The Playlist Editor from the playlist's pop-up menu.
#include "app/main_form.h"
#include "playback/playlist_editor_form.h"

void TForm1::BindPlaylistEditor() {
  if (!SaveDialog1) SaveDialog1 = new vcl::TSaveDialog(this);
  if (!OpenDialog2) OpenDialog2 = new vcl::TOpenDialog(this);
  On(PlaylistEditor1->OnClick, &TForm1::PlaylistEditor1Click);
}

void TForm1::PlaylistEditor1Click(TObject*) {
  if (Form16) Form16->ShowModal();
}
