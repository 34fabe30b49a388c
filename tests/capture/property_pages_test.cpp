// The property pages of the capture filter, the crossbar and the TV tuner
// on the simulated card while TV runs: what they show, and that what the
// user sets there reaches the running picture at once.
#include "platform/dshow/property_pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "platform/dshow/filtergraph.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::sim::Card;

namespace {

// Colours are ARGB, alpha first. StartTv insists that the first stored station gives exactly this,
// so later checks can use it to mean "still on the first channel".
constexpr uint32_t kRed = 0xFFFF0000;

// Shared steps of the page tests: start TV, let the main window open a page, find its controls by
// object name, move them, then compare three things: the state of Card(), the log from
// TakeCardCalls and the painted picture.
class PropertyPages : public testing::Test {
 protected:
  void SetUp() override {
    ResetTvDevices();
    StoreChannels({"Red | 48.25", "Green | 55.25"});
  }
  // A failed ASSERT leaves its test with the page still open. TearDown runs before the fixture's
  // members are destroyed, so the page goes while its parent window still exists, and Qt takes a
  // deleted child off its parent's list.
  void TearDown() override {
    if (QDialog* open = dshow::OpenPropertyPage()) delete open;
  }

  void StartTv() {
    player = std::make_unique<Player>(QStringList{}, [](TForm1* f) {
      f->RoutingNotSaved = false;
      // Slot 10 holds the video standard; the capture filter page is later expected to show it as
      // "PAL_B".
      f->CrossbarPins[10] = dshow::AnalogVideo_PAL_B;
    });
    ASSERT_TRUE(ChooseCard(*player));
    player->Press((*player)->SpeedButton16);
    ASSERT_TRUE(player->WaitPlaying());
    ASSERT_TRUE(ShowsCardPicture(*player));
    ASSERT_EQ(Card().ExpectedPictureColour(), kRed);
    // Empties the log of start-up calls, so that the next TakeCardCalls returns only what the page
    // caused.
    TakeCardCalls();
  }

  // The page the call opened: modal, owned by the main window.
  QDialog* Opened(const QString& title) {
    // The main window's call has already returned here, so the page is modal without blocking its
    // caller. The checks are EXPECTs because a gtest ASSERT cannot be used in a function that
    // returns a value; null means no page is open, and callers assert on that.
    QDialog* page = dshow::OpenPropertyPage();
    if (!page) return nullptr;
    EXPECT_EQ(page->windowTitle(), title);
    EXPECT_EQ(page->parentWidget(), static_cast<QWidget*>(player->Main()));
    EXPECT_TRUE(page->isModal());
    EXPECT_TRUE(page->isVisible());
    return page;
  }

  void Close(QDialog* page) {
    page->accept();
    // Waits until the page is no longer reported open. The page and the controls found in it must
    // not be used after this.
    EXPECT_TRUE(player->WaitFor([] { return dshow::OpenPropertyPage() == nullptr; }));
  }

  // The centre of the picture is near the colour.
  bool Shows(uint32_t colour) {
    // Frames with a new colour arrive some time after the card changes, so this polls until the
    // centre pixel fits and gives false if it never does. A null frame counts as not yet.
    return player->WaitFor([&] {
      const QImage frame = player->Frame();
      return !frame.isNull() &&
             NearColour(frame.pixel(frame.width() / 2, frame.height() / 2), colour, kRawTolerance);
    });
  }

  // Held by pointer because tests build it only after the devices are prepared, and two of them
  // replace it halfway.
  std::unique_ptr<Player> player;
};

TEST_F(PropertyPages, CaptureFilterPageMovesThePictureAndTheStandard) {
  StartTv();
  player->Main()->ShowPropPage(0);
  QDialog* page = Opened(dshow::sim::kCardName);
  ASSERT_TRUE(page);

  // The card's four controls at their current values.
  for (const char* name : {"Brightness", "Contrast", "Hue", "Saturation"}) {
    auto* slider = page->findChild<QSlider*>(name);
    ASSERT_TRUE(slider) << name;
    EXPECT_EQ(slider->value(), QString(name) == "Hue" ? 0 : 128) << name;
  }
  auto* brightness = page->findChild<QSlider*>("Brightness");
  EXPECT_EQ(brightness->minimum(), 0);
  EXPECT_EQ(brightness->maximum(), 255);

  // The slider's signal is handled within setValue, so the card can be checked on the next line;
  // only the picture needs a wait.
  brightness->setValue(220);
  EXPECT_EQ(Card().brightness, 220);
  // One move makes exactly one call: property 0 is brightness, 220 the value, and flag 2 means
  // manual control in DirectShow.
  EXPECT_EQ(TakeCardCalls(), std::vector<QString>{"Set(0,220,2)"});
  const uint32_t brighter = Card().ExpectedPictureColour();
  // Without this, Shows(brighter) could pass on the old red picture.
  EXPECT_NE(brighter, kRed);
  EXPECT_TRUE(Shows(brighter));

  // The keyboard moves a slider too.
  auto* saturation = page->findChild<QSlider*>("Saturation");
  saturation->setFocus();
  QTest::keyClick(saturation, Qt::Key_PageDown);
  // Only the direction is checked from the starting 128, so the size of a page step is free to
  // change.
  EXPECT_LT(Card().saturation, 128);
  EXPECT_TRUE(Shows(Card().ExpectedPictureColour()));

  // The standards the card offers; choosing one sets it on the running card.
  auto* standard = page->findChild<QComboBox*>("Standard");
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->count(), 7);
  EXPECT_EQ(standard->currentText(), "PAL_B");
  // Looked up by text, so the order of the list does not matter. A missing name gives -1 and the
  // check below fails.
  standard->setCurrentIndex(standard->findText("SECAM_K"));
  EXPECT_EQ(Card().standard, dshow::AnalogVideo_SECAM_K);

  Close(page);
  // What the page left stays on the device.
  EXPECT_EQ(Card().brightness, 220);
  EXPECT_EQ(player->Main()->FilterGraph1->State(), dshow::GraphState::Running);
  EXPECT_TRUE(ErrorsShown().empty());
}

// Both cases must look the same to the user: a card that refuses Route while streaming still ends
// up with the chosen input, the same picture and a running graph.
TEST_F(PropertyPages, CrossbarPageReroutesTheDecoderInput) {
  struct Case {
    const char* name;
    QStringList busy;  // what the card refuses while streaming
    // One refusal for each of the two input changes below.
    int refusals;
  };
  for (const Case& c : {Case{"Free", {}, 0}, Case{"BusyWhileStreaming", {"Route"}, 2}}) {
    SCOPED_TRACE(c.name);
    // gtest calls SetUp once per test, but each case needs fresh devices and channels. For the
    // first case this merely repeats it.
    SetUp();
    StartTv();
    // Set after TV has started, so that nothing done during the start is refused or counted.
    Card().busy_while_streaming = QSet<QString>(c.busy.begin(), c.busy.end());
    player->Main()->ShowCrossbars();
    QDialog* page = Opened(QString(dshow::sim::kCardName) + " Crossbar");
    ASSERT_TRUE(page);

    // The number in the name is the crossbar's output pin, while the items carry input pin
    // numbers. Row and pin agree for video, but row 0 of the audio box is input 3.
    auto* video = page->findChild<QComboBox*>("Output0");
    auto* audio = page->findChild<QComboBox*>("Output1");
    ASSERT_TRUE(video && audio);
    QStringList video_items, audio_items;
    for (int i = 0; i < video->count(); ++i) video_items << video->itemText(i);
    for (int i = 0; i < audio->count(); ++i) audio_items << audio->itemText(i);
    EXPECT_EQ(video_items,
              (QStringList{"0: Video Tuner", "1: Video Composite", "2: Video SVideo"}));
    EXPECT_EQ(audio_items, (QStringList{"3: Audio Tuner", "4: Audio Line"}));
    EXPECT_EQ(video->currentText(), "0: Video Tuner");
    EXPECT_EQ(audio->currentText(), "3: Audio Tuner");

    // Composite shows the colour bars: the red station is gone.
    video->setCurrentIndex(1);
    EXPECT_EQ(Card().routed_video, dshow::sim::kInputComposite);
    EXPECT_TRUE(player->WaitFor([&] {
      const QImage frame = player->Frame();
      return !frame.isNull() &&
             !NearColour(frame.pixel(frame.width() / 2, frame.height() / 2), kRed, kRawTolerance);
    }));
    video->setCurrentIndex(0);
    EXPECT_EQ(Card().routed_video, dshow::sim::kInputTunerVideo);
    EXPECT_TRUE(Shows(kRed));
    // The log is the same in both cases; refused attempts show up only in busy_refusals.
    EXPECT_EQ(TakeCardCalls(), (std::vector<QString>{"Route(0,1)", "Route(0,0)"}));

    EXPECT_EQ(Card().busy_refusals, c.refusals);
    EXPECT_TRUE(ErrorsShown().empty());
    EXPECT_EQ(player->Main()->FilterGraph1->State(), dshow::GraphState::Running);
    Close(page);
    // The window must be gone before the next case resets the devices under it.
    player.reset();
  }
}

TEST_F(PropertyPages, TunerPageShowsAndTunesTheChannel) {
  StartTv();
  player->Main()->ShowTVTuner();
  QDialog* page = Opened(QString(dshow::sim::kCardName) + " TV Tuner");
  ASSERT_TRUE(page);
  auto* channel = page->findChild<QSpinBox*>("Channel");
  auto* frequency = page->findChild<QLabel*>("Frequency");
  auto* signal = page->findChild<QLabel*>("Signal");
  ASSERT_TRUE(channel && frequency && signal);
  // This box only has to exist; its value is not checked.
  ASSERT_TRUE(page->findChild<QSpinBox*>("TuningSpace"));
  auto* input = page->findChild<QComboBox*>("InputType");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->currentText(), "Antenna");

  struct Tune {
    int channel;
    const char* frequency;
    const char* signal;
  };
  EXPECT_EQ(channel->value(), 1);
  EXPECT_EQ(frequency->text(), "48.25 MHz");
  EXPECT_EQ(signal->text(), "Signal present");
  // The channel without a signal comes first, so the loop ends on channel 2 and leaves a station
  // for the picture check.
  for (const Tune& t :
       {Tune{7, "189.25 MHz", "No signal"}, Tune{2, "55.25 MHz", "Signal present"}}) {
    SCOPED_TRACE(t.channel);
    channel->setValue(t.channel);
    EXPECT_EQ(frequency->text(), t.frequency);
    EXPECT_EQ(signal->text(), t.signal);
  }
  EXPECT_TRUE(ShowsCardPicture(*player));  // the green station
  // Rules out that the picture matched only because the card stayed on the first station.
  EXPECT_NE(Card().ExpectedPictureColour(), kRed);
  Close(page);
}

// A page can outlive its device: clearing the graph does not close it, and a control moved
// afterwards must be disabled and must not reach the card.
TEST_F(PropertyPages, APageWhoseDeviceWentAwayTouchesNothing) {
  StartTv();
  player->Main()->ShowCrossbars();
  QDialog* page = dshow::OpenPropertyPage();
  ASSERT_TRUE(page);
  auto* video = page->findChild<QComboBox*>("Output0");
  player->Main()->FilterGraph1->ClearGraph();  // the device is closed
  video->setCurrentIndex(1);
  EXPECT_FALSE(video->isEnabled());
  EXPECT_EQ(Card().routed_video, dshow::sim::kInputTunerVideo);
  // StartTv emptied the log, so this covers both ClearGraph and the attempted change.
  EXPECT_TRUE(TakeCardCalls().empty());
  Close(page);
}

TEST_F(PropertyPages, NothingIsShownWithoutTheInterface) {
  // No capture graph: file mode.
  player = std::make_unique<Player>();
  player->Main()->ShowPropPage(0);
  player->Main()->ShowCrossbars();
  player->Main()->ShowTVTuner();
  EXPECT_EQ(dshow::OpenPropertyPage(), nullptr);
  // The first window is destroyed before the card loses its interfaces, so the second one meets
  // the reduced card from the start.
  player.reset();

  // A card without crossbar or tuner.
  Card().Lack(dshow::sim::Interface::Crossbar);
  Card().Lack(dshow::sim::Interface::TVTuner);
  // The capture filter page has sliders from this interface and the standard list from the next
  // one, so both must be absent for it to have nothing to show.
  Card().Lack(dshow::sim::Interface::VideoProcAmp);
  Card().Lack(dshow::sim::Interface::AnalogVideoDecoder);
  player = std::make_unique<Player>();
  ASSERT_TRUE(ChooseCard(*player));
  player->Press((*player)->SpeedButton16);
  ASSERT_TRUE(player->WaitPlaying());
  player->Main()->ShowPropPage(0);
  player->Main()->ShowCrossbars();
  player->Main()->ShowTVTuner();
  EXPECT_EQ(dshow::OpenPropertyPage(), nullptr);
}

}  // namespace
