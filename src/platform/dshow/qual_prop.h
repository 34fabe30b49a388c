#pragma once

#include <QObject>
#include <QPointer>

namespace dshow {

class TVideoRenderer;

// A renderer's quality properties: the frames per second (in hundredths)
// at which it is painting, as the video window measures them.
class IQualProp : public QObject {
 public:
  explicit IQualProp(QObject* parent = nullptr);
  // The renderer asked (null: none).
  void Watch(TVideoRenderer* renderer);
  // False when no renderer is watched.
  bool get_AvgFrameRate(int* rate) const;

 private:
  QPointer<TVideoRenderer> renderer_;
};

}  // namespace dshow
