#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dshow {

// DirectShow-style result codes used in error texts.
using HRESULT = int32_t;

// Raised by graph operations the player treats as errors. what() holds the
// full text the default error box shows: "<system text> ($<HEX code>)."
class EDirectShowError : public std::runtime_error {
 public:
  EDirectShowError(const QString& system_text, HRESULT code);
  HRESULT Code() const { return code_; }
  QString Text() const { return QString::fromUtf8(what()); }

 private:
  HRESULT code_;
};

// The error texts the platform would give for a result code.
QString ErrorText(HRESULT code);

enum TGraphMode { gmNormal, gmCapture, gmDVD };
enum class GraphState { Stopped, Paused, Running };

class TFilterGraph;

// A component that takes part in a graph once it is pointed at it
// (renderers, filters, the ASF writer). The graph calls the hooks while it
// builds its pipeline.
class TGraphComponent {
 public:
  virtual ~TGraphComponent();
  TFilterGraph* FilterGraph() const { return graph_; }
  void SetFilterGraph(TFilterGraph* graph);

 protected:
  TGraphComponent() = default;

 private:
  TFilterGraph* graph_ = nullptr;
};

class TVideoRenderer;

// The one filter graph of the player, over a GStreamer pipeline.
// Events (end of stream, errors) arrive on the GUI thread.
class TFilterGraph : public QObject {
  Q_OBJECT
 public:
  explicit TFilterGraph(QObject* parent = nullptr);
  ~TFilterGraph() override;

  TGraphMode Mode() const;
  void SetMode(TGraphMode mode);

  // False releases the pipeline; true creates a new, empty one.
  bool Active() const;
  void SetActive(bool active);

  // Stops and removes everything the graph holds.
  void ClearGraph();

  // Synchronous: the file or URL is prerolled (paused) before it returns.
  // Throws EDirectShowError when it cannot be rendered.
  void RenderFile(const QString& path);

  bool Play();
  bool Pause();
  bool Stop();
  GraphState State() const;

  // 0..10000, mapped to decibels as the platform's audio interface does.
  int Volume() const;
  void SetVolume(int volume);

  double Rate() const;
  bool SetRate(double rate);

  // Media seeking, 100-ns units. Duration 0 when unknown.
  int64_t Duration() const;
  int64_t CurrentPosition() const;
  bool SetCurrentPosition(int64_t position);
  bool CanSeek() const;

  // What the rendered file holds.
  int VideoStreamCount() const;
  int AudioStreamCount() const;
  int StreamCount() const;

  // Components currently pointed at this graph.
  const std::vector<TGraphComponent*>& Components() const;

  // Fired on the GUI thread at the end of the stream.
  std::function<void()> OnGraphComplete;

 private:
  friend class TGraphComponent;
  void attach(TGraphComponent* component);
  void detach(TGraphComponent* component);

  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace dshow
