#pragma once

#include <QObject>
#include <QStringList>

#include "platform/vcl/object.h"

namespace win {

// The AudioMixer component: one mixer device of the system at a time
// (MixerId), its destinations and their connections, and the volume and
// mute of a line addressed by (destination, connection); connection -1 is
// the destination itself. Every index out of range reads as nothing and
// writes nothing.
class TAudioMixer : public QObject, public vcl::TObject {
 public:
  explicit TAudioMixer(QObject* parent = nullptr);

  int MixerCount() const;
  int MixerId() const { return mixer_id_; }
  // Ignored for a number that is not a mixer device.
  void SetMixerId(int id);

  QStringList Destinations() const;
  QStringList Connections(int destination) const;

  // False when the line does not exist. The flags tell a missing control.
  bool GetVolume(int destination, int connection, int& left, int& right, int& mute,
                 bool& volume_disabled, bool& mute_disabled) const;
  bool SetVolume(int destination, int connection, int left, int right, int mute);

  // A control of the chosen mixer device changed, here or in another program.
  vcl::TNotifyEvent OnControlChange;

 private:
  int mixer_id_ = 0;
};

}  // namespace win
