#pragma once

#include <QString>

#include "platform/vcl/forms.h"

// File Properties.
class TForm5 : public vcl::TForm {
 public:
  TForm5();
  void FormCreate(vcl::TObject* Sender);
  // True only when the media detector reports exactly one stream.
  bool IsSingleStream(const QString& file_name) const;
  // Empties the movie-information fields.
  void ClearAll();
};

extern TForm5* Form5;
