/*
 * Answers the mixer calls from lines held in memory, which Reset copies from constant tables.
 * SetLineInMute and SetLineState record the call before any check, so refused calls show in the
 * record too, and when they change a line they announce it with a queued ControlChange. An
 * injected failure steers SetLineInMute; NoMixer also brings MixerCount to 0, which the
 * interface's index checks use. Without a line input, the mute goes to the loop of the base class.
 */
#include <QMetaObject>
#include <algorithm>

#include "platform/win/mixer.h"

namespace win {
namespace {

struct SimLineSpec {
  int mixer;
  int destination;
  int connection;  // -1: the destination itself
  const char* name;
  bool has_volume;
  bool has_mute;
  // Used only with has_volume; Reset stores 0 for the other lines.
  int volume;
};

struct SimMixerSpec {
  const char* name;
};

struct SimDestinationSpec {
  int mixer;
  const char* name;
};

constexpr SimMixerSpec sim_mixers[] = {{"Simulated Mixer 0"}, {"Simulated Mixer 1"}};

constexpr SimDestinationSpec sim_destinations[] = {
    {0, "Volume Control"},
    {0, "Recording Control"},
    {1, "Speakers"},
};

// Destinations are numbered per mixer in the order of the table above.
constexpr SimLineSpec sim_lines[] = {
    {0, 0, -1, "Volume Control", true, true, 49152},
    {0, 0, 0, "Line In", true, true, 32768},
    {0, 0, 1, "CD Audio", true, true, 32768},
    {0, 0, 2, "Wave", true, true, 49152},
    {0, 1, -1, "Recording Control", true, false, 32768},
    {0, 1, 0, "Line In", true, true, 32768},
    {0, 1, 1, "Microphone", true, true, 16384},
    {1, 0, -1, "Speakers", true, true, 40000},
    {1, 0, 0, "Line In", true, true, 32768},
    {1, 0, 1, "Digital Out", false, true, 0},
    {1, 0, 2, "Phone", true, false, 8192},
};

// The line the line-input mute acts on: the first mixer's playback source.
constexpr int line_in_mixer = 0;
// The three numbers together must name a row of sim_lines, here "Line In" of "Volume Control":
// SetLineInMute and LineInMuted use the line they find directly.
constexpr int line_in_destination = 0;
constexpr int line_in_connection = 0;

QString on_off(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

}  // namespace

struct TSimMixer::State {
  struct Line {
    int mixer;
    int destination;
    int connection;
    QString name;
    TMixerLineState state;
  };
  std::vector<Line> lines;
  MixerResult failure = MixerResult::Ok;
  bool has_line_input = true;
  std::vector<SimMixerCall> calls;

  // The pointer is good until Reset rebuilds the lines.
  Line* find(int mixer, int destination, int connection) {
    for (Line& l : lines)
      if (l.mixer == mixer && l.destination == destination && l.connection == connection) return &l;
    return nullptr;
  }
};

TSimMixer::TSimMixer() : state_(std::make_unique<State>()) { Reset(); }

TSimMixer::~TSimMixer() = default;

void TSimMixer::Reset() {
  state_->lines.clear();
  for (const SimLineSpec& s : sim_lines) {
    // Every line starts with mute false, which for the recording sources means that none is
    // selected.
    TMixerLineState st;
    st.has_volume = s.has_volume;
    st.has_mute = s.has_mute;
    st.left_volume = st.right_volume = s.has_volume ? s.volume : 0;
    state_->lines.push_back(
        {s.mixer, s.destination, s.connection, QString::fromLatin1(s.name), st});
  }
  state_->failure = MixerResult::Ok;
  state_->has_line_input = true;
  state_->calls.clear();
  // Clearing the source does not touch a running loop, so the loop has to be stopped as well.
  stop_loop();
  SetLineInSource(QString());
}

// Only SetLineInMute looks at this; Connections goes on listing "Line In".
void TSimMixer::SetHasLineInput(bool has) { state_->has_line_input = has; }

void TSimMixer::record(const QString& what) {
  state_->calls.push_back({what, std::chrono::steady_clock::now()});
}

// Queued, so listeners run from the event loop after the changing call has returned. With this
// object as context, Qt drops a pending call if the mixer is destroyed first.
void TSimMixer::notify(int mixer) {
  QMetaObject::invokeMethod(
      this, [this, mixer] { emit ControlChange(mixer); }, Qt::QueuedConnection);
}

MixerStatus TSimMixer::SetLineInMute(bool mute) {
  record(QStringLiteral("mute line-in ") + on_off(mute));
  // An injected failure returns before the line or the loop is touched.
  switch (state_->failure) {
    case MixerResult::Ok:
      break;
    case MixerResult::NoMixer:
      return {MixerResult::NoMixer, QStringLiteral("simulated mixer: no mixer device")};
    case MixerResult::OpenFailed:
      return {MixerResult::OpenFailed,
              QStringLiteral("simulated mixer: cannot open mixer device 0")};
    case MixerResult::NoLine:
      return {MixerResult::NoLine,
              QStringLiteral("simulated mixer: no line input on mixer device 0")};
    case MixerResult::NoControl:
      return {MixerResult::NoControl,
              QStringLiteral("simulated mixer: line input \"Line In\" has no mute control")};
    case MixerResult::SetFailed:
      return {MixerResult::SetFailed,
              QStringLiteral("simulated mixer: cannot set the mute of line input \"Line In\"")};
  }
  if (!state_->has_line_input) {
    if (LineInSource().isEmpty())
      return {MixerResult::NoLine, QStringLiteral("simulated mixer: no line input")};
    // The simulated line keeps its state and no ControlChange follows; LineInLoopRunning shows the
    // effect.
    return switch_loop(mute);
  }
  State::Line* line = state_->find(line_in_mixer, line_in_destination, line_in_connection);
  // Muting twice in a row makes two records but only one ControlChange.
  if (line->state.mute != mute) {
    line->state.mute = mute;
    notify(line_in_mixer);
  }
  return {};
}

int TSimMixer::MixerCount() {
  if (state_->failure == MixerResult::NoMixer) return 0;
  return static_cast<int>(std::size(sim_mixers));
}

QString TSimMixer::MixerName(int mixer) {
  if (mixer < 0 || mixer >= MixerCount()) return {};
  return QString::fromLatin1(sim_mixers[mixer].name);
}

QStringList TSimMixer::Destinations(int mixer) {
  QStringList names;
  if (mixer < 0 || mixer >= MixerCount()) return names;
  for (const SimDestinationSpec& d : sim_destinations)
    if (d.mixer == mixer) names << QString::fromLatin1(d.name);
  return names;
}

QStringList TSimMixer::Connections(int mixer, int destination) {
  QStringList names;
  if (mixer < 0 || mixer >= MixerCount()) return names;
  // The lines are in table order, so a name's position in the list is its connection number. An
  // unknown destination matches no line and gives an empty list.
  for (const State::Line& l : state_->lines)
    if (l.mixer == mixer && l.destination == destination && l.connection >= 0) names << l.name;
  return names;
}

bool TSimMixer::GetLineState(int mixer, int destination, int connection, TMixerLineState& state) {
  if (mixer < 0 || mixer >= MixerCount()) return false;
  const State::Line* line = state_->find(mixer, destination, connection);
  if (!line) return false;
  state = line->state;
  return true;
}

bool TSimMixer::SetLineState(int mixer, int destination, int connection, int left_volume,
                             int right_volume, bool mute) {
  // The record keeps the volumes as passed, before clamping: 70000 is recorded as 70000 but stored
  // as 65535.
  record(QStringLiteral("set line %1/%2/%3 volume %4,%5 mute %6")
             .arg(mixer)
             .arg(destination)
             .arg(connection)
             .arg(left_volume)
             .arg(right_volume)
             .arg(on_off(mute)));
  if (mixer < 0 || mixer >= MixerCount()) return false;
  State::Line* line = state_->find(mixer, destination, connection);
  if (!line) return false;
  // Works on a copy so that one comparison covers volume and mute together: a call sends at most
  // one ControlChange, and none if nothing differs. Values for controls the line lacks are
  // ignored, such as a volume for "Digital Out".
  TMixerLineState next = line->state;
  if (next.has_volume) {
    next.left_volume = std::clamp(left_volume, 0, kMixerMaxVolume);
    next.right_volume = std::clamp(right_volume, 0, kMixerMaxVolume);
  }
  if (next.has_mute) next.mute = mute;
  if (!(next == line->state)) {
    line->state = next;
    notify(mixer);
  }
  return true;
}

// Stays in force until the next SetFailure or Reset.
void TSimMixer::SetFailure(MixerResult failure) { state_->failure = failure; }

// Unlike SetLineState, this leaves no record, signals even when the values are the same, and works
// while NoMixer is set, since it does not ask MixerCount.
void TSimMixer::ChangeFromOutside(int mixer, int destination, int connection, int left_volume,
                                  int right_volume, bool mute) {
  State::Line* line = state_->find(mixer, destination, connection);
  if (!line) return;
  if (line->state.has_volume) {
    line->state.left_volume = std::clamp(left_volume, 0, kMixerMaxVolume);
    line->state.right_volume = std::clamp(right_volume, 0, kMixerMaxVolume);
  }
  if (line->state.has_mute) line->state.mute = mute;
  notify(mixer);
}

std::vector<SimMixerCall> TSimMixer::Calls() const { return state_->calls; }

QStringList TSimMixer::CallNames() const {
  QStringList names;
  for (const SimMixerCall& c : state_->calls) names << c.what;
  return names;
}

void TSimMixer::ClearCalls() { state_->calls.clear(); }

// Tells the state of the simulated line only, not whether the loop is playing.
bool TSimMixer::LineInMuted() {
  return state_->find(line_in_mixer, line_in_destination, line_in_connection)->state.mute;
}

}  // namespace win
