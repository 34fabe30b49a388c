#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "platform/dshow/asf_profile.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/gst_ptr.h"

namespace net {
class WMStreamServer;
}

namespace dshow {

// A sink of the writer: sink 0 writes the file, the network sink serves viewers.
enum class AsfSinkKind { File, Network };

// The Windows Media writer component. Joining an active graph configures it
// with the profile named by Profile and gives it its sinks: the file named by
// FileName and, with Port and MaxUsers non-zero, the network sink listening on
// Port. Streams rendered into it are encoded once (Windows Media Video 8 and
// Audio 8 in a streamable ASF multiplex) for every sink. Leaving the graph, or
// the graph dropping what it built, ends the stream for every viewer; leaving
// closes the network sink.
class TASFWriter : public TGraphComponent {
 public:
  TASFWriter();
  ~TASFWriter() override;

  // The name is kept for the next configuration (the writer's next joining of
  // a graph); inside one the running writer is configured with that system
  // profile at once as well.
  QString Profile() const { return profile_; }
  void SetProfile(const QString& name);
  QString FileName() const { return file_name_; }
  void SetFileName(const QString& file_name) { file_name_ = file_name; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  int MaxUsers() const { return max_users_; }
  void SetMaxUsers(int users) { max_users_ = users; }

  // The profile the writer in a graph is configured with, and a new one for it
  // (the profile's streams and formats); ignored outside a graph.
  AsfProfile GetCurrentProfile() const { return current_; }
  void ConfigureFilterUsingProfile(const AsfProfile& profile);

  // The sinks while in a graph, in order: the file sink is number 0.
  int SinkCount() const { return int(sinks_.size()); }
  AsfSinkKind Sink(int index) const { return sinks_.at(size_t(index)); }
  HRESULT RemoveSink(int index);

  // Whether the network sink listens, and why not when it does not.
  bool NetworkSinkOpen() const;
  QString NetworkSinkError() const { return network_error_; }
  // The port the network sink listens on (0 when closed).
  int ListeningPort() const;
  net::WMStreamServer* NetworkSink() const { return server_.get(); }

  // Where sink 0 writes: FileName with a drive's name placed in the home folder.
  QString FilePath() const;

  // Called by the graph while it builds: the encoding bin for the inputs
  // rendered into the writer (ghost pads "video" and "audio", present where the
  // profile has the stream and an input is connected); null with the reason
  // when it cannot be made.
  GstElement* CreateBin(bool video_input, bool audio_input, QString* error);
  // A file rendered into the writer: read by the writer's own pipeline, in
  // real time, from the graph's next run until the file ends or the graph
  // drops what it built. VFW_E_ALREADY_CONNECTED for a second file.
  HRESULT AddFileInput(const QString& path);
  // Whether that pipeline runs now.
  bool ReadingFile() const { return file_pipeline_ != nullptr; }
  // Whether the last bin built streams (its encoders were made).
  bool Streaming() const { return streaming_; }

 protected:
  void GraphChanged() override;
  void GraphCleared() override;
  void GraphRunning() override;

 private:
  struct Output;
  GstElement* make_encoders(GstBin* bin, bool video_input, bool audio_input, bool paced,
                            GstElement** video, GstElement** audio, QString* error);
  bool HasFileSink() const;
  bool HasNetworkSink() const;
  void finish_copy();
  GstElement* create_file_bin(const QString& path, QString* error);
  void stop_file_pipeline();
  static gboolean on_file_bus(GstBus* bus, GstMessage* message, gpointer data);

  QString profile_ = "wmp_V80_768Video";
  QString file_name_ = "c:\\test.asf";
  int port_ = 2032;
  int max_users_ = 8;

  AsfProfile current_;
  std::vector<AsfSinkKind> sinks_;
  std::unique_ptr<net::WMStreamServer> server_;
  QString network_error_;
  std::shared_ptr<Output> output_;
  bool streaming_ = false;
  QString copy_temp_;
  QString file_input_;
  GstElementPtr file_pipeline_;
  guint file_bus_watch_ = 0;
};

}  // namespace dshow
