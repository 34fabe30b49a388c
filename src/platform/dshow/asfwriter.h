#pragma once

#include <QString>

#include "platform/dshow/filtergraph.h"

namespace dshow {

// The Windows Media writer component. For now it only takes part in the
// graph by being attached; writing and the network sink come with the
// broadcast pipeline.
class TASFWriter : public TGraphComponent {
 public:
  TASFWriter() = default;
  ~TASFWriter() override;

  // Copy of the stream written to disk; empty for none.
  QString FileName() const { return file_name_; }
  void SetFileName(const QString& file_name) { file_name_ = file_name; }

 private:
  QString file_name_;
};

}  // namespace dshow
