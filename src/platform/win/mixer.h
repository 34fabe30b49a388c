#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/win/line_in_loop.h"

namespace win {

// How a mixer operation ended. The line-input mute walks the same steps as
// the system's mixer calls, and each step has its own failure.
enum class MixerResult {
  Ok,
  NoMixer,     // the system has no mixer device
  OpenFailed,  // mixer device 0 could not be opened
  NoLine,      // no line input on that mixer
  NoControl,   // the line input has no mute control
  SetFailed,   // writing the control failed
};

struct MixerStatus {
  MixerResult result = MixerResult::Ok;
  QString error;  // names what failed (device, element); empty when Ok
  bool Ok() const { return result == MixerResult::Ok; }
};

// The state of one line: both channels 0..65535, the mute state (for a
// recording source: whether it is selected), and which controls exist.
struct TMixerLineState {
  int left_volume = 0;
  int right_volume = 0;
  bool mute = false;
  bool has_volume = false;
  bool has_mute = false;
  bool operator==(const TMixerLineState&) const = default;
};

inline constexpr int kMixerMaxVolume = 65535;

// The system's sound mixers as devices, each with destination lines (the
// playback and the recording mix) and their connections (source lines).
// A connection index of -1 addresses the destination line itself. Every
// index out of range reads as nothing and writes nothing.
class IMixer : public QObject {
  Q_OBJECT
 public:
  ~IMixer() override = default;

  // Mutes or unmutes the line input of the first mixer device. Where no
  // mixer has a line input that can be switched, the loop from the line-in
  // source stands in for it: unmuting starts the loop, muting stops it.
  virtual MixerStatus SetLineInMute(bool mute) = 0;
  // The capture device whose sound reaches the speakers only through the
  // program ("hw:CARD=SAA7134,DEV=0", "sim"); empty: none.
  void SetLineInSource(const QString& device) { line_in_source_ = device; }
  QString LineInSource() const { return line_in_source_; }
  // Whether the loop stands in for the line input and plays now.
  bool LineInLoopRunning() const { return loop_.Running(); }

  virtual int MixerCount() = 0;
  virtual QString MixerName(int mixer) = 0;
  virtual QStringList Destinations(int mixer) = 0;
  virtual QStringList Connections(int mixer, int destination) = 0;
  // False when the line does not exist.
  virtual bool GetLineState(int mixer, int destination, int connection, TMixerLineState& state) = 0;
  // Writes what the line has controls for; false when the line does not
  // exist or the write failed. Volumes are clamped to 0..65535.
  virtual bool SetLineState(int mixer, int destination, int connection, int left_volume,
                            int right_volume, bool mute) = 0;

 protected:
  // The line-input mute done by the loop.
  MixerStatus switch_loop(bool mute);
  void stop_loop() { loop_.Stop(); }

 signals:
  // A control of the mixer changed (by this program or another one). Arrives
  // through the event loop.
  void ControlChange(int mixer);

 private:
  QString line_in_source_;
  TLineInLoop loop_;
};

// One call the simulated mixer received.
struct SimMixerCall {
  QString what;  // "mute line-in on", "mute line-in off", "set line 0/0/1 volume 100,100 mute off"
  std::chrono::steady_clock::time_point time;
};

// The test backend: two mixers with lines, volume and mute, change events,
// a record of the calls and a switch to make it fail.
//   Mixer 0 "Simulated Mixer 0": "Volume Control" (sources "Line In",
//     "CD Audio", "Wave"), "Recording Control" (sources "Line In",
//     "Microphone"; the destination itself has no mute control).
//   Mixer 1 "Simulated Mixer 1": "Speakers" (sources "Line In", "Digital
//     Out" without volume control, "Phone" without mute control).
class TSimMixer : public IMixer {
  Q_OBJECT
 public:
  TSimMixer();
  ~TSimMixer() override;

  MixerStatus SetLineInMute(bool mute) override;
  int MixerCount() override;
  QString MixerName(int mixer) override;
  QStringList Destinations(int mixer) override;
  QStringList Connections(int mixer, int destination) override;
  bool GetLineState(int mixer, int destination, int connection, TMixerLineState& state) override;
  bool SetLineState(int mixer, int destination, int connection, int left_volume, int right_volume,
                    bool mute) override;

  // Test controls.
  void Reset();  // the initial lines, no failure, an empty record
  // Makes SetLineInMute fail at the given step (Ok: no failure). NoMixer
  // also makes the system appear to have no mixer at all.
  void SetFailure(MixerResult failure);
  // A change made outside the program (the system's own volume control).
  void ChangeFromOutside(int mixer, int destination, int connection, int left_volume,
                         int right_volume, bool mute);
  std::vector<SimMixerCall> Calls() const;
  QStringList CallNames() const;
  void ClearCalls();
  // The mute state of the first mixer's line input.
  bool LineInMuted();

  // Without a line input the mute goes to the loop from the line-in source.
  void SetHasLineInput(bool has);

 private:
  struct State;
  std::unique_ptr<State> state_;
  void record(const QString& what);
  void notify(int mixer);
};

// The ALSA backend. Mixer devices are the sound cards; the line input is a
// "Line" element (or a similar name) muted through its playback switch, on
// the first card that has one with a switch. line_in_device names the mixer
// device for the line input instead ("hw:1", "default").
std::unique_ptr<IMixer> CreateAlsaMixer(const QString& line_in_device = QString());

// The mixer the player uses: ALSA unless the simulated one was selected.
IMixer& Mixer();
// Selects the simulated mixer (false: ALSA) for the rest of the run.
void UseSimulatedMixer(bool simulated = true);
bool UsingSimulatedMixer();
// The simulated mixer, for tests to steer and inspect.
TSimMixer& SimMixer();

}  // namespace win
