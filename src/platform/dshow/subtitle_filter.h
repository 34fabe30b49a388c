#pragma once

#include <QString>
#include <QTemporaryFile>
#include <memory>

#include "platform/dshow/filter.h"

namespace dshow {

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
class TVobSubFilter : public TFilter, public IDirectVobSub {
 public:
  TVobSubFilter() : TFilter("vobsubfilter") {}
  HRESULT put_FileName(const QString& path) override;
  HRESULT put_HideSubtitles(bool hide) override;
  QString FileName() const { return file_name_; }
  // The file the parser reads: the chosen one, or its UTF-8 copy when it
  // is in a legacy 8-bit encoding.
  QString ShownFile() const;
  bool Hidden() const { return hidden_; }

 private:
  QString file_name_;
  std::unique_ptr<QTemporaryFile> shown_file_;
  bool hidden_ = false;
};

// What a subtitle file holds, by its first bytes: "" when it is no
// subtitle format GStreamer's parser reads, else the format's media type
// ("application/x-subtitle", "application/x-subtitle-sami"...). SubStation
// files are not among them: their texts do not reach the window yet.
QString SubtitleFormat(const QByteArray& head, const QString& extension);

bool IsUtf8(const QByteArray& bytes);

}  // namespace dshow
