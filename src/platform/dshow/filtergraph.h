#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dshow/hresult.h"

typedef struct _GstElement GstElement;

namespace dshow {

// The player's volume is a linear slider position 0..10000; the audio
// interface takes position - 10000 in 1/100 dB (-10000 = -100 dB). 0 is
// silence; 10000 is full volume.
double VolumeToDecibels(int volume);
double VolumeToGain(int volume);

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
  // The graph dropped what it had rendered (cleared, released or destroyed).
  virtual void GraphCleared() {}
  // The component joined a graph or left it (FilterGraph() tells which).
  virtual void GraphChanged() {}
  // The graph is told to run (Play).
  virtual void GraphRunning() {}
  // The graph is about to stop its pipeline. A component still busy with it
  // may take it over (true), and stops it itself once it is done.
  virtual bool TakeOverPipeline(GstElement*) { return false; }

 private:
  friend class TFilterGraph;
  TFilterGraph* graph_ = nullptr;
};

class TVideoRenderer;
class ICaptureGraphBuilder2;
}  // namespace dshow

namespace dshow {

// The one filter graph of the player, over a GStreamer pipeline.
// Events (end of stream, errors) arrive on the GUI thread.
class TFilterGraph : public QObject {
  Q_OBJECT
 public:
  explicit TFilterGraph(QObject* parent = nullptr);
  ~TFilterGraph() override;

  // Files and URLs are rendered the same way in every mode. In capture
  // mode the graph has a capture graph builder, and running it builds the
  // pipeline of the streams rendered through the builder.
  TGraphMode Mode() const;
  void SetMode(TGraphMode mode);

  // False releases the pipeline; true creates a new, empty one.
  bool Active() const;
  void SetActive(bool active);

  // Stops and removes everything the graph holds; in capture mode also the
  // rendered streams, and the devices opened are closed.
  void ClearGraph();

  // The builder of the graph while it is active in capture mode, else null.
  // Activating in capture mode creates a new one; deactivating or leaving
  // capture mode releases it (and the interfaces found through it).
  ICaptureGraphBuilder2* CaptureGraphBuilder() const;

  // Synchronous: the file or URL is prerolled (paused) before it returns.
  // Activates the graph when it is not active. Throws EDirectShowError when
  // it cannot be rendered; the graph is then active and empty.
  void RenderFile(const QString& path);
  // The file or URL last rendered successfully (empty when none).
  QString FileName() const;
  // The pipeline of the rendered file or URL (null when none): the DVD
  // navigator sends its commands through it.
  GstElement* Pipeline() const;

  // False when nothing is rendered or the pipeline refuses. In capture
  // mode the first Play (or Pause) after streams were rendered builds the
  // live pipeline; a pipeline that fails to start is dropped and its error
  // goes to OnError.
  bool Play();
  bool Pause();
  // Pauses where it is, as the platform's Stop keeps the position. A live
  // capture pipeline stops capturing.
  bool Stop();
  GraphState State() const;

  // A live pipeline is running that records streams into a file (written
  // as "<name>.partial.<ext>" beside it until it is complete).
  bool Recording() const;
  // Buffers that reached the file of the running recording.
  uint64_t RecordedBuffers() const;
  // Whether the last recording that ended (Stop, ClearGraph, a rebuild)
  // was completed with its index and took its file's name; a recording
  // that did not is removed.
  bool RecordingSaved() const;

  // Makes a change a capture device refuses while its picture streams: the
  // live capture pipeline goes to READY (the device stops streaming), the
  // change is made, and the pipeline returns to where it was. Without a
  // live pipeline the change is only made. The change's result.
  HRESULT RestartCapture(const std::function<HRESULT()>& change);

  // 0..10000, mapped to decibels as the platform's audio interface does.
  int Volume() const;
  void SetVolume(int volume);

  // Positive rates only; kept across Stop and seeks, reset by a new file.
  double Rate() const;
  bool SetRate(double rate);

  // Media seeking, 100-ns units. Duration 0 when unknown, also when the
  // container's is absurd for the file's size (a damaged header). A live capture
  // pipeline has position and duration 0 and cannot seek or change rate.
  int64_t Duration() const;
  // The stop position: the duration, as nothing sets another one.
  int64_t StopPosition() const;
  int64_t CurrentPosition() const;
  // Absolute; returns once the new position has been prerolled (bounded).
  bool SetCurrentPosition(int64_t position);
  bool CanSeek() const;

  // What the rendered file holds.
  int VideoStreamCount() const;
  int AudioStreamCount() const;
  int StreamCount() const;

  // Components currently pointed at this graph, in the order attached.
  const std::vector<TGraphComponent*>& Components() const;
  // The renderer that receives the video: the last one attached.
  TVideoRenderer* VideoRenderer() const;

  // Fault switches for tests: the next activation raises E_FAIL; the
  // position of a playing file stops advancing.
  static void FailNextActivation();
  static void FreezePosition(bool frozen);

  // Fired on the GUI thread at the end of the stream.
  std::function<void()> OnGraphComplete;
  // Fired on the GUI thread for an error while a rendered file or a
  // capture pipeline runs; the text has the same form as EDirectShowError's.
  // A playing file whose position stops advancing for a few seconds ends
  // the same way, as VFW_E_TIMEOUT.
  std::function<void(const QString& text, HRESULT code)> OnError;
  // A running recording was ended by an error (HR_DISK_FULL: the disk is
  // full, and what was written is kept under the recording's name); the
  // live pipeline is gone. Without a handler the error goes to OnError.
  std::function<void(HRESULT code)> OnRecordingEnded;

 private:
  friend class TGraphComponent;
  void attach(TGraphComponent* component);
  void detach(TGraphComponent* component);

  struct Impl;
  std::unique_ptr<Impl> d;
};

// Starts prerolling a local file before any graph or window exists; the
// first graph that renders the same file with a window that takes the
// sink over goes on with it. Any other first render drops it. A second
// call for the same file keeps the preroll under way.
void PrerollEarly(const QString& path);
// Drops an early preroll no graph took.
void DropEarlyPreroll();
// Once Qt runs: gives the early preroll's picture the window it waits for.
void ProvideEarlyWindow();

}  // namespace dshow
