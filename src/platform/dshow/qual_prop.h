#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>

namespace dshow {

class TVideoRenderer;

// A renderer's quality properties: the frames per second (in hundredths)
// at which it has been painting over the last two seconds.
class IQualProp : public QObject {
 public:
  explicit IQualProp(QObject* parent = nullptr);
  // Starts measuring a renderer (null stops).
  void Watch(TVideoRenderer* renderer);
  // S_OK-style: false when no renderer is watched.
  bool get_AvgFrameRate(int* rate) const;

 private:
  void sample();
  struct Sample {
    qint64 ms;
    int frames;
  };
  QPointer<TVideoRenderer> renderer_;
  QTimer timer_;
  QElapsedTimer clock_;
  std::deque<Sample> samples_;
};

}  // namespace dshow
