#pragma once

#include <QString>
#include <QTemporaryFile>
#include <memory>

#include "platform/dshow/filter.h"

namespace dshow {

// Larger than any subtitle file: not read into memory.
constexpr qint64 kMaxSubtitleFile = 16 * 1024 * 1024;

// The subtitle filter's interface: which file it shows, and whether.
class IDirectVobSub {
 public:
  virtual ~IDirectVobSub() = default;
  virtual HRESULT put_FileName(const QString& path) = 0;
  virtual HRESULT put_HideSubtitles(bool hide) = 0;
};

// The subtitle filter component. Its file reaches the next build of the
// graph as playbin's external subtitle input (parsed by GStreamer's
// subtitle parser); the video window of that build draws the texts.
// SubStation scripts reach the parser as SubRip.
class TVobSubFilter : public TFilter, public IDirectVobSub {
 public:
  TVobSubFilter() : TFilter("vobsubfilter") {}
  HRESULT put_FileName(const QString& path) override;
  HRESULT put_HideSubtitles(bool hide) override;
  QString FileName() const { return file_name_; }
  // The file the parser reads: the chosen one, or a UTF-8 copy of it when
  // it is in another encoding, a SubStation script or too short to be typed.
  QString ShownFile() const;
  bool Hidden() const { return hidden_; }

 private:
  QString file_name_;
  std::unique_ptr<QTemporaryFile> shown_file_;
  bool hidden_ = false;
};

// What a subtitle file holds, by its first bytes: "" when it is no
// subtitle format GStreamer's parser reads, else the format's media type
// ("application/x-subtitle", "application/x-subtitle-sami"...), or
// "application/x-ssa" for a SubStation script.
QString SubtitleFormat(const QByteArray& head, const QString& extension);

bool IsUtf8(const QByteArray& bytes);

// A subtitle file's text: UTF-16 after its byte order mark, else UTF-8 when
// it is valid UTF-8, else Windows-1252.
QString SubtitleText(const QByteArray& bytes);

}  // namespace dshow
