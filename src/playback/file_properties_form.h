#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "playback/media_details.h"

class QTabWidget;
namespace dshow {
class IQualProp;
}

// File Properties: the details of the playing file or of a browsed one, and
// the renderer's frame rate; its second tab belongs to the movie-title look-up.
class TForm5 : public vcl::TForm {
 public:
  TForm5();
  ~TForm5() override;
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);  // OK
  void Button2Click(vcl::TObject* Sender);  // Browse
  void Button5Click(vcl::TObject* Sender);  // the movie tab's search
  void Timer1Timer(vcl::TObject* Sender);
  // Appends the current file's details to the main window's on-screen text.
  void ShowInfoMemo();
  // True only when the media detector reports exactly one stream.
  bool IsSingleStream(const QString& file_name) const;
  // Empties the movie-information fields.
  void ClearAll();
  // The main window's renderer frame rate in hundredths, 0 when unreadable.
  int GetRendererFrameRate();
  // 2997 as "29.97", 50 as ".50", 0 as ".0".
  static QString FrameRateText(int hundredths);
  // The playing file's name without its ".avi"/".mpg" extensions.
  static QString TitleFromName(const QString& name);

  // The movie-title look-up hooks in here; until it does they do nothing.
  // MovieSearch: the search button. AutoTitleLookup: the automatic look-up
  // that the on-screen information starts while CheckBox2 is checked.
  std::function<void(vcl::TObject*)> MovieSearch;
  std::function<void()> AutoTitleLookup;

  EnumVid Details;
  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2;
  vcl::TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10,
      *Edit11, *Edit12, *Edit13, *Edit14, *Edit23, *Edit24;
  vcl::TLabel *Label12, *Label14;
  vcl::TButton *Button1, *Button2;
  vcl::TOpenDialog* OpenDialog1;
  vcl::TTimer* Timer1;
  // The movie tab.
  vcl::TEdit *Edit15, *Edit16, *Edit17, *Edit18, *Edit19;
  vcl::TButton* Button5;
  vcl::TMemo *Memo1, *Memo2, *Memo3;
  vcl::TCheckBox* CheckBox2;
  vcl::TStatusBar* StatusBar1;

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  void fill_boxes(const QString& file_text, const QString& duration_text);
  std::unique_ptr<dshow::IQualProp> qual_prop_;
};

extern TForm5* Form5;
