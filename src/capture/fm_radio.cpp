// FM radio and the station list.
#include "app/main_form.h"
#include "app/settings_table.h"
#include "capture/capture_format.h"
#include "capture/fm_station_form.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/capture_graph.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/tray_icon.h"

using namespace dshow;

namespace {

// 10050 gives "100.50".
QString units_text(int units) {
  // Padding to three digits keeps a digit in front of the point: 5 becomes "005" and then "0.05".
  QString text = QString::number(units);
  while (text.length() < 3) text.prepend('0');
  return text.insert(text.length() - 2, '.');
}

}  // namespace

// Connects the FM controls and builds the station menu. PopupMenu3 is not attached to the list
// here; ShowFmTuningBar does that when FM mode starts.
void TForm1::BindFmRadio() {
  On(Radio1->OnClick, &TForm1::Radio1Click);
  On(SpeedButton10->OnClick, &TForm1::Radio1Click);
  On(TrackBar2->OnChange, &TForm1::TrackBar2Change);

  PopupMenu3 = new vcl::TPopupMenu(this);
  // Each row holds the address of one of the form's item pointers, so the loop below can create
  // the item and store it in its member in one step.
  struct {
    vcl::TMenuItem** item;
    const char* caption;
    void (TForm1::*handler)(TObject*);
  } const items[] = {{&Add2, "Add", &TForm1::Add2Click},
                     {&Edit1, "Edit", &TForm1::Edit1Click},
                     {&Delete1, "Delete", &TForm1::Delete1Click},
                     {&Save1, "Save", &TForm1::Save1Click},
                     {&Clear2, "Clear", &TForm1::Clear2Click}};
  for (const auto& entry : items) {
    *entry.item = new vcl::TMenuItem(this, entry.caption);
    On((*entry.item)->OnClick, entry.handler);
    PopupMenu3->Add(*entry.item);
  }
  // One tick per MHz; the arrows step 10 kHz, a page 100 kHz.
  TrackBar2->setSingleStep(1);
  TrackBar2->setPageStep(10);
  TrackBar2->SetFrequency(100);
}

// Switches the program to FM: clears away playback, rebuilds the graph around the capture filter,
// routes the sound, loads the stations, then sets the tuner and the slider. Steps that find no
// crossbar or tuner are logged and passed over, so the mode is entered without them.
void TForm1::Radio1Click(TObject*) {
  // 1, 2.
  Log("initializing fm mode...");
  CloseRecordingOptions();
  vobsubfilter->SetFilterGraph(nullptr);

  // 3.
  if (!VideoDeviceSelected) {
    Log("end of fm procedure");
    return;
  }

  // 4. While the tray icon shows the window keeps its layout.
  if (!FromChannelClick) {
    if (!CoolTrayIcon1 || !CoolTrayIcon1->IconVisible()) Canale(true);
    Repaint();
  }
  // The flag serves one start: a caller that set it skips the layout change above, and the next
  // start takes it again.
  FromChannelClick = false;

  // 5. A playing file keeps its position.
  if (FilterGraph1->Mode() == gmNormal && FilterGraph1->Active()) {
    FilterGraph1->Pause();
    // The position has to be read before ClearGraph, while the file is still in the graph.
    SavedFilePosition = FilterGraph1->CurrentPosition();
    FilterGraph1->ClearGraph();
    FileInterrupted = true;
  }

  // 6.
  Stations1->SetVisible(true);
  for (auto* item : {Channels1, ChannelSetup2, RecallChannel1}) item->SetVisible(false);

  // 7. The capture filter alone.
  CaptureGraphWithTheCardAlone();

  // 8.
  if (fs->Checked()) {
    DSVideoWindowEx1->setVisible(false);
    videowindow->setVisible(false);
    Image1->SetVisible(true);
  }

  // 9.
  Log("initialization complete...");
  ICaptureGraphBuilder2* builder = FilterGraph1->CaptureGraphBuilder();
  TFilter* source = VideoFilter.get();

  // 10-12. The tuner's sound to the audio decoder, then the stored routes.
  IAMCrossbar* crossbar = nullptr;
  // Route takes the output pin first, so this joins output 1 to input 3. Compatibility mode skips
  // it, but the search on the next line still fills the crossbar pointer for the stored routes.
  if (!CompatibilityMode && FindUpstream(builder, source, &crossbar) == S_OK) crossbar->Route(1, 3);
  Log(FindUpstream(builder, source, &crossbar) == S_OK ? "crossbar ok" : "errors on crossbar init");
  if (!RoutingNotSaved && crossbar) {
    // The index is the output pin and the stored value its input, so a stored route for output 1
    // replaces the one set above. The clamp turns a negative count into no routes and caps a large
    // one.
    const int routes = std::clamp(CrossbarPinCount, 0, settings::kCrossbarRoutes);
    for (int i = 0; i < routes; ++i) crossbar->Route(i, CrossbarPins[i]);
  }

  // 13. An unreadable list stops the start here.
  ListBox2->Clear();
  // ReadStatiiReg appends to ListBox2, which also holds the TV channels, so the list has to be
  // emptied first.
  ReadStatiiReg();

  // 14, 15.
  if (SilentChannelChange1->Checked()) SetLineInMute(false);
  Log("loaded additional data");

  // 16-18.
  IAMTVTuner* tuner = nullptr;
  HRESULT hr = FindUpstream(builder, source, &tuner);
  Log(hr == S_OK ? "interfaces found" : "problem finding interfaces");
  // Without a tuner the result is E_NOINTERFACE, which is logged as an error, and the start goes
  // on.
  hr = tuner ? tuner->put_Mode(AMTUNER_MODE_FM_RADIO) : E_NOINTERFACE;
  Log(hr == S_OK ? "setting fm mode - success" : "setting fm mode - errors");
  // 19, 20. Narrowing the range moves the slider into it, which tunes.
  ShowFmTuningBar(tuner);

  // 21.
  Log("additional settings ok");

  // 22. The card's own sound where it has one (the simulated card's tone);
  // a card without one is heard through the line input.
  if (builder)
    builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, source, nullptr, nullptr);
  FilterGraph1->Play();

  // 23.
  if (LastStation != -1) ListBox2Click(this);

  // 24.
  Log("end of fm procedure");
}

// The slider counts in 10 kHz units while the tuner takes hertz: position 10170 shows as "101.70"
// and tunes 101700000. The text is updated even when a station line moved the slider, so that
// Add2Click adds the frequency now heard.
void TForm1::TrackBar2Change(TObject*) {
  const int units = TrackBar2->Position();
  FmFrequencyText = units_text(units);
  // A station line has tuned and named itself already.
  if (TuningStation) return;
  IAMTVTuner* tuner = nullptr;
  FindUpstream(FilterGraph1->CaptureGraphBuilder(), VideoFilter.get(), &tuner);
  if (tuner) tuner->put_Channel(long(units) * 10000, 1, 1);
  StatusBar1->Panels(0).SetText("FM: " + FmFrequencyText);
}

void TForm1::ReadStatiiReg() {
  Channels1->SetVisible(false);
  Stations1->Clear();
  registry::TRegistry reg;
  if (reg.KeyExists(settings::kFmStationsKey) && reg.OpenKey(settings::kFmStationsKey, false)) {
    // The value is the last index, not the number of stations: three stations are stored as 2 with
    // lines "0" to "2". An empty list is stored as -1, and the loop then does not run.
    const int last = reg.ReadInteger("statii");
    for (int i = 0; i <= last; ++i) {
      const QString name = QString::number(i);
      // A count beyond the stored lines ends at the first missing one.
      if (!reg.ValueExists(name)) break;
      const QString line = reg.ReadString(name);
      ListBox2->Items().Add(line);
      auto* item = new vcl::TMenuItem(this, line);
      // Tags count from 1; OnSelectCanale2 subtracts 1 to get back to the list row.
      item->Tag = i + 1;
      item->SetRadioItem(true);
      item->OnClick = [this](TObject* s) { OnSelectCanale2(s); };
      Stations1->Add(item);
    }
  }
  if (LastStation != -1 && LastStation < ListBox2->Count()) ListBox2->SetItemIndex(LastStation);
}

// Writes the list in the form ReadStatiiReg expects. Lines of an earlier, longer list stay in the
// key, but the reader stops at the new last index. A registry exception becomes false, which
// Save1Click reports.
bool TForm1::StatiiREG() {
  try {
    registry::TRegistry reg;
    if (!reg.OpenKey(settings::kFmStationsKey, true)) return false;
    reg.WriteInteger("statii", ListBox2->Count() - 1);
    for (int i = 0; i < ListBox2->Count(); ++i)
      reg.WriteString(QString::number(i), ListBox2->Items().Strings(i));
    return true;
  } catch (const registry::ERegistryException&) {
    return false;
  }
}

// Adds the bare frequency, with no name, to the list alone; Save1Click writes the list to the
// registry.
void TForm1::Add2Click(TObject*) { ListBox2->Items().Add(FmFrequencyText); }

void TForm1::Edit1Click(TObject*) {
  // The editor works on the selected station.
  if (ListBox2->ItemIndex() < 0) {
    vcl::ShowMessage("Please select a station to edit.");
    return;
  }
  // Has to be set before ShowModal, which does not return until the editor is closed.
  Form12->AlphaBlendValue = 255;
  Form12->ShowModal();
}

void TForm1::Delete1Click(TObject*) {
  if (ListBox2->ItemIndex() >= 0) ListBox2->Items().Delete(ListBox2->ItemIndex());
}

void TForm1::Save1Click(TObject*) {
  if (StatiiREG())
    vcl::ShowMessage("FM stations saved succesfully");
  else
    vcl::MessageBox("The FM stations could not be saved.", QString(),
                    vcl::MB_OK | vcl::MB_ICONERROR);
}

void TForm1::Clear2Click(TObject*) { ListBox2->Clear(); }

// The slider's visibility is the mode flag itself, so showing or hiding TrackBar2 also changes how
// a click on the station list is handled.
bool TForm1::InFmMode() const { return TrackBar2->Visible(); }

// Relies on the "FM:" prefix that ListBox2Click and TrackBar2Change write to the panel; the texts
// have to change together.
bool TForm1::StationShown() const { return StatusBar1->Panels(0).Text().startsWith("FM:"); }

// Where there is no tuner, or it gives no range, the limits already in FmRangeMin and FmRangeMax
// are used. They are in hertz, so 87500000 becomes slider position 8750.
void TForm1::ShowFmTuningBar(IAMTVTuner* tuner) {
  if (tuner) {
    long low = 0, high = 0;
    if (tuner->ChannelMinMax(&low, &high) == S_OK) {
      FmRangeMin = low;
      FmRangeMax = high;
    }
  }
  TrackBar2->SetVisible(true);
  ListBox2->SetPopupMenu(PopupMenu3);
  TrackBar2->SetMax(int(FmRangeMax / 10000));
  TrackBar2->SetMin(int(FmRangeMin / 10000));
}
