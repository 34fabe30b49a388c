#pragma once

#include "platform/vcl/forms.h"

// Audio Setup: the mixer line that carries TV and FM sound.
class TForm14 : public vcl::TForm {
 public:
  TForm14();
  void FormCreate(vcl::TObject* Sender);
  // Position of the line-volume track bar, 0..65535.
  int TrackBarPosition() const { return track_bar_position_; }

 private:
  int track_bar_position_ = 0;
};

extern TForm14* Form14;
