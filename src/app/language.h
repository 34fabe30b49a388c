#pragma once

// Interface languages: the line table of lang.pak, the dialog texts it fills,
// and the reading of pack lines.

#include <QByteArray>
#include <QString>
#include <optional>
#include <span>

#include "app/field_ref.h"

class QWidget;
class TForm1;

// The texts the dialogs copy into their controls every time they are shown.
// They start as the built-in English texts and only the language selector
// changes them.
inline QString LangColorBrightness, LangColorContrast, LangColorHue, LangColorSaturation,
    LangColorUtilized, LangColorReset, LangResumeCaption, LangResumeQuestion, LangResumeFromLast,
    LangResumeFromStart, LangResumeOffer, LangUrlCaption, LangUrlExample, LangCapViewCaption,
    LangCapViewResolution, LangCapViewVideoSettings, LangCapViewChannelSetup, LangBcastCaption,
    LangBcastPreviewRes, LangBcastStreamRes, LangBcastVideoSettings, LangBcastVideoBitrate,
    LangBcastAudioBitrate, LangBcastTotalBitrate, LangBcastPreview, LangBcastSaveCopy,
    LangBcastNote, LangChSetupCaption, LangChSetupName, LangChSetupFrequency, LangChSetupAdd,
    LangChSetupRemove, LangChSetupAutoScan, LangChSetupRange, LangChSetupTo, LangChSetupSuffix,
    LangChSetupScan, LangUrlChatClient, LangChSetupAccurate, LangRecSaveTo, LangRecBrowse,
    LangRecClose, LangRecVideoCodec, LangRecConfigure, LangRecResolution, LangRecColorFormat,
    LangRecPreview, LangRecAudioCodec, LangRecAudioFormat, LangRecTabFile, LangRecTabVideo,
    LangRecTabAudio, LangPlaylistAdd, LangPlaylistRemove, LangPlaylistAddNew, LangPlaylistSort,
    LangPlaylistClear, LangPlaylistOK, LangPlaylistCancel, LangPlaylistSave, LangPlaylistLoad,
    LangPlaylistBrowse, LangPlaylistFilename, LangPlaylistCaption, LangSchedTasks, LangSchedAdd,
    LangSchedRemove, LangSchedEdit, LangSchedDateTime, LangSchedAction, LangSchedClose,
    LangChSetupManualScan, LangChSetupFineTuning;

// One line of a language section: what it sets and its built-in English text.
// Lines without a target are read and dropped.
struct LanguageLine {
  int line;
  std::optional<field::Ref> target;
  const char* english;
};

// Lines 1 to 185, in order.
std::span<const LanguageLine> LanguageLines();

// The line of a section from which "[END]" ends it; the lines before are
// texts whatever they hold.
inline constexpr int kFirstEndableLine = 132;

// The text of one line of a pack: UTF-8 when the line is valid UTF-8, else
// the bytes through the code page of `language` (Windows-1251 for Cyrillic
// languages, Windows-1250 for Central European ones, Windows-1252 for the rest).
QString DecodePackLine(const QByteArray& line, const QString& language);

// The pack built into the program: the bytes lang.pak is written with.
QByteArray BuiltInLanguagePack();

// Copies the dialog texts into a dialog's controls; other forms are left alone.
void CopyDialogTexts(QWidget* form);

// Sets every dialog text to its built-in English text.
void ResetDialogTexts(TForm1& form);

// Copies the resource `type`/`name` into the file, replacing it atomically.
// A missing resource or a file that cannot be written raises the platform's
// error; the result is never false.
bool SaveResourceToFile(const QString& type, const QString& name, const QString& file_name);
