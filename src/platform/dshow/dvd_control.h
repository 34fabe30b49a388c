#pragma once

// DVD navigation over GStreamer's DVD source (rsndvdbin behind playbin's
// dvd:// URIs): rendering a DVD-Video volume, the navigator's commands and
// information, its state for bookmarks and its events.

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/hresult.h"

typedef struct _GstEvent GstEvent;

namespace dshow {

inline constexpr HRESULT VFW_E_DVD_OPERATION_INHIBITED = static_cast<HRESULT>(0x80040276u);
inline constexpr HRESULT VFW_E_DVD_INVALIDDOMAIN = static_cast<HRESULT>(0x80040277u);
inline constexpr HRESULT VFW_E_DVD_RENDERFAIL = static_cast<HRESULT>(0x8004027Au);
inline constexpr HRESULT VFW_E_DVD_DECNOTENOUGH = static_cast<HRESULT>(0x8004027Bu);

// Hours, minutes, seconds and frames.
struct DVD_HMSF_TIMECODE {
  uint8_t bHours = 0;
  uint8_t bMinutes = 0;
  uint8_t bSeconds = 0;
  uint8_t bFrames = 0;
};

enum DVD_MENU_ID { DVD_MENU_Title = 2, DVD_MENU_Root = 3 };
enum DVD_DOMAIN {
  DVD_DOMAIN_FirstPlay = 1,
  DVD_DOMAIN_VideoManagerMenu = 2,
  DVD_DOMAIN_VideoTitleSetMenu = 3,
  DVD_DOMAIN_Title = 4,
  DVD_DOMAIN_Stop = 5
};
enum DVD_CMD_FLAGS : unsigned { DVD_CMD_FLAG_None = 0 };
enum DVD_OPTION_FLAG { DVD_NotifyParentalLevelChange = 3, DVD_HMSF_TimeCodeEvents = 4 };
inline constexpr unsigned AM_DVD_HWDEC_PREFER = 0x01;

// What went wrong while a volume was rendered with problems (S_FALSE).
struct AM_DVD_RENDERSTATUS {
  HRESULT hrVPEStatus = S_OK;
  bool bDvdVolInvalid = false;  // the volume named does not exist
  bool bDvdVolUnknown = false;  // none named, none found
  bool bNoLine21In = false;
  bool bNoLine21Out = false;
  int iNumStreams = 0;
  int iNumStreamsFailed = 0;
};

struct DVD_PLAYBACK_LOCATION2 {
  int TitleNum = 0;    // 1-based; 0 in a menu
  int ChapterNum = 0;  // 1-based; 0 in a menu
  DVD_HMSF_TIMECODE TimeCode;
};

// A title as the disc's IFO files describe it.
struct DvdTitle {
  int64_t length_ms = 0;
  std::vector<int64_t> chapter_starts_ms;  // the first is 0
};

// A DVD-Video volume: its root folder (holding VIDEO_TS), its identity
// (the digest of its IFO files) and its titles.
struct DvdVolume {
  QString root;
  QByteArray disc_id;  // 16 bytes
  std::vector<DvdTitle> titles;
};

// Reads a volume from its root folder, its VIDEO_TS folder or its
// VIDEO_TS.IFO file; none when it is not a readable DVD-Video volume.
std::optional<DvdVolume> ReadDvdVolume(const QString& path);

// The navigator's state, as a bookmark keeps it.
struct TDvdState {
  QByteArray disc_id;
  int title = 0;  // 0: a menu
  int chapter = 0;
  int seconds = 0;
  DVD_DOMAIN domain = DVD_DOMAIN_Title;
  int audio = 0;
  int subpicture = -1;
  bool operator==(const TDvdState&) const = default;
};

// Renders a DVD-Video volume into the graph (active, in DVD mode) and
// prerolls it. An empty path looks for a volume in the system's DVD drive.
// S_OK: the graph holds the DVD and its navigator; S_FALSE: it could not
// be built, `status` says why; VFW_E_DVD_RENDERFAIL: the navigator or a
// renderer failed (also a copy-protected or region-locked disc);
// VFW_E_DVD_DECNOTENOUGH: no decoder for its streams.
HRESULT RenderDvdVideoVolume(TFilterGraph* graph, const QString& path, unsigned flags,
                             AM_DVD_RENDERSTATUS* status);

// The navigator of a graph that plays a DVD: the control and information
// interfaces in one. Results of commands it refuses are failures, and
// nothing changes.
class TDvdNavigator : public QObject, public TGraphComponent {
  Q_OBJECT
 public:
  // The navigator of the graph's DVD, or null when the graph holds none.
  static TDvdNavigator* Of(TFilterGraph* graph);
  ~TDvdNavigator() override;

  const DvdVolume& Volume() const { return volume_; }

  HRESULT ShowMenu(DVD_MENU_ID menu, unsigned flags);
  // Points in the picture's own pixels.
  HRESULT SelectAtPosition(QPoint point);
  HRESULT ActivateAtPosition(QPoint point);
  HRESULT PlayNextChapter(unsigned flags);
  HRESULT PlayPrevChapter(unsigned flags);
  HRESULT PlayTitle(int title, unsigned flags);
  HRESULT PlayChapterInTitle(int title, int chapter, unsigned flags);
  HRESULT PlayAtTime(const DVD_HMSF_TIMECODE& time, unsigned flags);
  // Backwards play that the source cannot do goes back in small seeks.
  HRESULT PlayForwards(double speed, unsigned flags);
  HRESULT PlayBackwards(double speed, unsigned flags);
  HRESULT SetOption(DVD_OPTION_FLAG option, bool on);

  HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) const;
  HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* total) const;
  HRESULT GetCurrentDomain(DVD_DOMAIN* domain) const;
  HRESULT GetState(TDvdState* state) const;
  // Applies a state of this disc and returns once it is reached (bounded).
  HRESULT SetState(const TDvdState& state, unsigned flags);

  // The graph's frame stepping: pauses, then shows the next `frames` frames.
  HRESULT Step(int frames);

  // The speed the navigator plays at (negative backwards).
  double Speed() const { return speed_; }

  // False while the source has not answered a command for a few seconds;
  // commands that would wait for it are refused meanwhile.
  bool Answering() const;

  // Events, on the GUI thread: a title starts, a chapter starts, and while
  // time events are on, the time in the title (about twice a second).
  std::function<void(int title)> OnTitleChange;
  std::function<void(int chapter)> OnChapterStart;
  std::function<void(DVD_HMSF_TIMECODE time)> OnCurrentHMSFTime;
  // On the GUI thread: the source did not answer a command in time, and
  // the command was given up.
  std::function<void()> OnNoAnswer;

  // How long the GUI waits for a command, and after how long one that has
  // not come back counts as given up (ms).
  static constexpr int kCommandWaitMs = 2000;
  static constexpr int kNoAnswerMs = 5000;

 protected:
  void GraphCleared() override;
  bool TakeOverPipeline(GstElement* pipeline) override;

 private:
  friend HRESULT RenderDvdVideoVolume(TFilterGraph*, const QString&, unsigned,
                                      AM_DVD_RENDERSTATUS*);
  TDvdNavigator(TFilterGraph* graph, DvdVolume volume);

  struct Commands;
  enum class Kind { Seek, Move, Other };

  GstElement* pipeline() const;
  int current_title() const;
  int64_t current_ms() const;
  int chapter_at(int title, int64_t ms) const;
  const DvdTitle* title_info(int title) const;
  // Runs a command on the pipeline off the GUI thread and waits for it a
  // bounded time: true when it was done and succeeded.
  bool run(Kind kind, std::function<bool(GstElement*)> command);
  bool seek_format(const char* format_nick, int64_t value);
  bool seek_time(int64_t ms, double rate);
  bool send_navigation(std::vector<GstEvent*> events, Kind kind = Kind::Other);
  void poll();
  void scan_step();

  DvdVolume volume_;
  std::shared_ptr<Commands> commands_;
  // The last place polled, told while the source is busy.
  mutable int polled_title_ = -1;
  mutable int64_t polled_ms_ = 0;
  QTimer poll_timer_;
  QTimer scan_timer_;
  bool time_events_ = false;
  double speed_ = 1.0;
  int last_title_ = -1;
  int last_chapter_ = -1;
  int last_second_ = -1;
};

// A time code's whole seconds, and a whole number of seconds as a time
// code with frame 1.
int64_t TimeCodeToSeconds(const DVD_HMSF_TIMECODE& time);
DVD_HMSF_TIMECODE SecondsToTimeCode(int64_t seconds);

}  // namespace dshow
