#pragma once

#include <QString>
#include <functional>

namespace vcl {

// Root of the player's own records and of every control, so that list lines
// can carry objects and handlers can be given their sender.
class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Runs an event handler as the message loop would: an exception that leaves
// it is shown in the default error box and the program goes on.
void SafeCall(const std::function<void()>& handler);

inline void Fire(const TNotifyEvent& event, TObject* sender) {
  if (event) event(sender);
}

}  // namespace vcl
