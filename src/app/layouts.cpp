// The main window's two layouts: file mode and capture mode.
#include "app/main_form.h"
#include "capture/audio_setup_form.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"

namespace {

// The video windows are no VCL controls: they ask for their menu themselves.
void attach_popup(QWidget* window, vcl::TPopupMenu* menu) {
  // Canale calls this on every layout switch, so the policy set below doubles as the mark of an
  // attached window; without this return each switch would add another connection.
  if (window->contextMenuPolicy() == Qt::CustomContextMenu) return;
  window->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(window, &QWidget::customContextMenuRequested, menu,
                   [window, menu](const QPoint& at) { menu->Popup(window->mapToGlobal(at)); });
}

}  // namespace

void TForm1::Canale(bool capture) {
  DVDControls1->SetVisible(false);
  if (ListBox2->Visible() && ListBox2->ItemIndex() >= 0) {
    if (!StationShown())
      LastChannel = ListBox2->ItemIndex();
    else
      LastStation = ListBox2->ItemIndex();
  }
  ListBox2->SetPopupMenu(PopupMenu1);
  ListBox2->SetColor(vcl::clBlack);
  ListBox2->SetFontColor(vcl::clLime);
  Image1->SetPopupMenu(PopupMenu1);
  attach_popup(DSVideoWindowEx1, PopupMenu1);
  attach_popup(videowindow, PopupMenu1);
  TrackBar2->SetVisible(false);
  if (Image1->Visible()) {
    Image1->SetVisible(false);
    ShowRendererWindow();
  }

  vcl::TSpeedButton* playlist_buttons[] = {SpeedButton6, SpeedButton11, SpeedButton14,
                                           SpeedButton12, SpeedButton7};
  if (capture) {
    for (auto* item : {FileProprieties1, FileProprieties2, Subtitles1, Subtitles2})
      item->SetVisible(false);
    if (!CompactMode1->Checked() && ChannelPanelState == "notshowing") {
      SetWidth(Width() + 145);
      SetLeft(Left() - 73);
    }
    if (!CompactMode1->Checked()) {
      Panel5->SetVisible(true);
      Splitter2->SetVisible(true);
    }
    ListBox2->Clear();
    for (auto* b : playlist_buttons) b->SetEnabled(false);
    DSTrackBar1->setEnabled(false);
    for (auto* item : {Channels1, CaptureOptions1, ChannelSetup2, RecallChannel1})
      item->SetVisible(true);
    imeline1->SetVisible(false);
    CheckBox1->SetEnabled(false);
    CheckBox2->SetEnabled(false);
    Repeat1->SetVisible(false);
    Panel2->SetVisible(false);
    ChannelPanelState = "showing";
    SoundLevel->SetVisible(false);
    SoundLevel2->SetVisible(true);
    SoundLevel2->SetPosition(Form14 ? Form14->TrackBarPosition() : AudioSetupVolume);
    ImageList1.GetBitmap(kGlyphRecord, SpeedButton1);
  } else {
    for (auto* item : {FileProprieties1, FileProprieties2, Subtitles1, Subtitles2})
      item->SetVisible(true);
    if (!CompactMode1->Checked() && ChannelPanelState == "showing") {
      Panel5->SetVisible(false);
      Splitter2->SetVisible(false);
      SetWidth(Width() - 145);
      SetLeft(Left() + 73);
    }
    for (auto* b : {SpeedButton11, SpeedButton14, SpeedButton12}) b->SetEnabled(true);
    // Previous and Next only where the playlist has a line to go to.
    UpdateTrackButtons();
    DSTrackBar1->setEnabled(true);
    for (auto* item : {Channels1, Stations1, CaptureOptions1, ChannelSetup2, RecallChannel1})
      item->SetVisible(false);
    imeline1->SetVisible(true);
    CheckBox1->SetEnabled(true);
    CheckBox2->SetEnabled(true);
    AutoShutdown1->SetVisible(true);
    Repeat1->SetVisible(true);
    Panel2->SetVisible(true);
    ChannelPanelState = "notshowing";
    SoundLevel2->SetVisible(false);
    SoundLevel->SetVisible(true);
    ImageList1.GetBitmap(kGlyphPlay, SpeedButton1);
  }
}
