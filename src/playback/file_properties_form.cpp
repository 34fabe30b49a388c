#include "playback/file_properties_form.h"

#include "platform/dshow/media_det.h"

TForm5* Form5 = nullptr;

TForm5::TForm5() {
  setObjectName("Form5");
  SetCaption("ZOL Player File Properties");
  SetBorderStyle(vcl::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
}

void TForm5::FormCreate(vcl::TObject*) {}

bool TForm5::IsSingleStream(const QString& file_name) const {
  return dshow::MediaDetOutputStreams(file_name) == 1;
}

void TForm5::ClearAll() {}
