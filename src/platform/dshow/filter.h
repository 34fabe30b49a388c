#pragma once

#include <QString>

#include "platform/dshow/devices.h"
#include "platform/dshow/filtergraph.h"

namespace dshow {

// What a filter component stands for when it has no moniker: a device or
// codec is named by its moniker; a transform filter by its kind.
enum TFilterKind {
  fkNone,         // nothing of its own (a device or codec comes with the moniker)
  fkDeinterlace,  // the deinterlacing filter
};

// A filter component: a device or codec named by its moniker, taking part
// in the graph it is pointed at (capture sources, codecs, deinterlacing,
// a file source).
class TFilter : public TGraphComponent {
 public:
  TFilter() = default;
  explicit TFilter(const QString& name) : name_(name) {}
  ~TFilter() override;

  // The component's name, for messages.
  QString Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }

  // The kind set with SetKind, else the one the name says ("Deinterlace").
  TFilterKind Kind() const;
  void SetKind(TFilterKind kind) { kind_ = kind; }

  // The device or codec; a null moniker when none is chosen.
  const TMoniker& Moniker() const { return moniker_; }
  void SetMoniker(const TMoniker& moniker) { moniker_ = moniker; }
  void ClearMoniker() { moniker_ = TMoniker{}; }
  bool HasMoniker() const { return !moniker_.IsNull(); }

  // A file source: the file it reads (IFileSourceFilter.Load); empty for none.
  QString SourceFile() const { return source_file_; }
  HRESULT Load(const QString& file) {
    if (file.isEmpty()) return E_INVALIDARG;
    source_file_ = file;
    return S_OK;
  }

 private:
  QString name_;
  TFilterKind kind_ = fkNone;
  TMoniker moniker_;
  QString source_file_;
};

}  // namespace dshow
