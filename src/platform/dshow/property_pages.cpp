/*
 * Builds modal Qt dialogs over live device interfaces and writes changes to their controls
 * straight to the device. The three Show functions share one sequence: create the page, add its
 * form, read the device's current state into the controls, connect the handlers, then hand the
 * page to run, which may block until it closes. Filling a control before connecting it keeps the
 * initial value from being written back to the device. The handlers capture raw interface
 * pointers, so they use them only inside if_alive.
 */
#include "platform/dshow/property_pages.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "platform/backends.h"

namespace dshow {
namespace {

// Becomes null by itself when the dialog is destroyed, so OpenPropertyPage never hands out a
// dangling pointer.
QPointer<QDialog> g_open_page;

// The signal is read again while the tuner page is open.
constexpr int kSignalRefreshMs = 500;

// The page deletes itself on closing, so neither it nor its child widgets may be used after run
// has waited for the close.
QDialog* new_page(QWidget* owner, const QString& title) {
  auto* page = new QDialog(owner);
  page->setWindowTitle(title);
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->setWindowModality(Qt::ApplicationModal);
  return page;
}

// The page's form and its OK button.
QFormLayout* add_layout(QDialog* page) {
  auto* outer = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  outer->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, page);
  QObject::connect(buttons, &QDialogButtonBox::accepted, page, &QDialog::accept);
  outer->addWidget(buttons);
  return form;
}

// Modal: the real backend waits for the page to close; with the test
// backend the page stays open for the test and this returns.
void run(QDialog* page) {
  // Set before the page is shown, because exec does not return until the page closes.
  g_open_page = page;
  if (platform::IsTest(platform::Slot::Dialogs)) {
    page->open();
    return;
  }
  page->exec();
}

// Calls f while the device is alive; otherwise disables the page.
template <typename F>
void if_alive(QDialog* page, const PageAlive& alive, F f) {
  // An empty function counts as alive. The button box and its direct children stay enabled so that
  // a page without a device can still be closed; nothing here enables the other widgets again.
  if (alive && !alive()) {
    for (QWidget* w : page->findChildren<QWidget*>())
      if (!qobject_cast<QDialogButtonBox*>(w) && !qobject_cast<QDialogButtonBox*>(w->parent()))
        w->setEnabled(false);
    return;
  }
  f();
}

QString standard_text(long standard) {
  // A standard without a name shows its value in hex, so an unnamed 64 reads 0x40.
  const QString name = AnalogVideoStandardName(standard);
  return name.isEmpty() ? QStringLiteral("0x%1").arg(standard, 0, 16) : name;
}

QString frequency_text(long hz) {
  // Zero is also what refresh passes after a failed read. As an example of the other path,
  // 55250000 gives 55.25 MHz.
  if (hz <= 0) return QStringLiteral("-");
  return QStringLiteral("%1 MHz").arg(double(hz) / 1e6, 0, 'f', 2);
}

QString signal_text(long strength) {
  switch (strength) {
    case AMTUNER_SIGNALPRESENT:
      return QStringLiteral("Signal present");
    case AMTUNER_NOSIGNAL:
      return QStringLiteral("No signal");
    default:
      return QStringLiteral("Not reported");
  }
}

}  // namespace

// Each table is indexed by the distance from its range's first constant, so its entries must keep
// the order of the PhysConn constants. A type two past PhysConn_Video_Tuner gives "Video SVideo";
// a type in neither range is shown by its number.
QString CrossbarPinName(long type) {
  static constexpr std::array kVideo{
      "Tuner",         "Composite",       "SVideo",  "RGB",   "YRYBY",
      "SerialDigital", "ParallelDigital", "SCSI",    "AUX",   "1394",
      "USB",           "Decoder",         "Encoder", "SCART", "Black"};
  static constexpr std::array kAudio{"Tuner", "Line", "Mic",  "AESDigital", "SPDIFDigital",
                                     "SCSI",  "AUX",  "1394", "USB",        "Decoder"};
  if (type >= PhysConn_Video_Tuner && type <= PhysConn_Video_Black)
    return QStringLiteral("Video ") + QLatin1String(kVideo[size_t(type - PhysConn_Video_Tuner)]);
  if (type >= PhysConn_Audio_Tuner && type <= PhysConn_Audio_AudioDecoder)
    return QStringLiteral("Audio ") + QLatin1String(kAudio[size_t(type - PhysConn_Audio_Tuner)]);
  return QStringLiteral("Pin type %1").arg(type);
}

QDialog* OpenPropertyPage() { return g_open_page.data(); }

void ShowCaptureFilterPage(QWidget* owner, const QString& title, IAMVideoProcAmp* procamp,
                           IAMAnalogVideoDecoder* decoder, PageAlive alive) {
  QDialog* page = new_page(owner, title);
  QFormLayout* form = add_layout(page);

  // A null procamp ends the loop before its first pass, and a control whose range the device does
  // not report gets no row.
  for (long property = 0; procamp && property < kVideoProcAmpPropertyCount; ++property) {
    long min = 0, max = 0, step = 1, def = 0, caps = 0, value = 0, flags = 0;
    if (procamp->GetRange(property, &min, &max, &step, &def, &caps) != S_OK) continue;
    if (FAILED(procamp->Get(property, &value, &flags))) value = def;
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(VideoProcAmpPropertyName(property));
    slider->setRange(int(min), int(max));
    slider->setSingleStep(int(std::max(1L, step)));
    // A page step is a tenth of the range but at least one step: 0 to 255 with step 1 gives 25.
    slider->setPageStep(int(std::max<long>(step, (max - min) / 10)));
    slider->setValue(int(value));
    auto* shown = new QLabel(QString::number(value), page);
    // Reserving room for a sign and six digits keeps shorter numbers from resizing the slider
    // while it moves.
    shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("-000000")));
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(shown);
    form->addRow(VideoProcAmpPropertyName(property), row);
    QObject::connect(slider, &QSlider::valueChanged, page,
                     [page, alive, procamp, property, slider, shown](int wanted) {
                       if_alive(page, alive, [&] {
                         // When the device refuses the value, the one it holds is read back and
                         // shown instead; if Set succeeds, now is still the wanted value.
                         long now = wanted, flags = 0;
                         if (FAILED(procamp->Set(property, wanted, VideoProcAmp_Flags_Manual)))
                           procamp->Get(property, &now, &flags);
                         // Without the blocker, putting back a different value would emit
                         // valueChanged and enter this handler again.
                         const QSignalBlocker block(slider);
                         slider->setValue(int(now));
                         shown->setText(QString::number(now));
                       });
                     });
  }

  long available = 0, current = 0;
  if (decoder && decoder->get_AvailableTVFormats(&available) == S_OK && available != 0) {
    decoder->get_TVFormat(&current);
    auto* standards = new QComboBox(page);
    standards->setObjectName(QStringLiteral("Standard"));
    // The formats form a mask with one bit per standard, so 0x11 adds two entries, for 0x1 and
    // 0x10. Each entry carries its bit as data, because its index does not tell the standard.
    for (long bit = 1; bit != 0 && bit <= available; bit <<= 1)
      if (available & bit) {
        standards->addItem(standard_text(bit), QVariant::fromValue<qlonglong>(bit));
        if (bit == current) standards->setCurrentIndex(standards->count() - 1);
      }
    form->addRow(QStringLiteral("Video Standard"), standards);
    QObject::connect(
        standards, &QComboBox::currentIndexChanged, page,
        [page, alive, decoder, standards](int index) {
          if_alive(page, alive, [&] {
            const long wanted = long(standards->itemData(index).toLongLong());
            // This return leaves only the inner lambda. The lines after it run on refusal and
            // select the standard the device still reports, or no entry when that one is not
            // listed.
            if (SUCCEEDED(decoder->put_TVFormat(wanted))) return;
            long now = 0;
            decoder->get_TVFormat(&now);
            const QSignalBlocker block(standards);
            standards->setCurrentIndex(standards->findData(QVariant::fromValue<qlonglong>(now)));
          });
        });
  }
  // The form is empty when the interfaces are null or the device offered nothing to set.
  if (form->rowCount() == 0) form->addRow(new QLabel(QStringLiteral("No settings."), page));
  run(page);
}

void ShowCrossbarPage(QWidget* owner, const QString& title, IAMCrossbar* crossbar,
                      PageAlive alive) {
  QDialog* page = new_page(owner, title);
  QFormLayout* form = add_layout(page);
  long outputs = 0, inputs = 0;
  if (crossbar && crossbar->get_PinCounts(&outputs, &inputs) == S_OK) {
    for (long out = 0; out < outputs; ++out) {
      long related = -1, type = 0, routed = -1;
      crossbar->get_CrossbarPinInfo(false, out, &related, &type);
      crossbar->get_IsRoutedTo(out, &routed);
      auto* choice = new QComboBox(page);
      choice->setObjectName(QStringLiteral("Output%1").arg(out));
      for (long in = 0; in < inputs; ++in) {
        // Inputs that cannot reach this output are left out, so an entry's index can differ from
        // its pin number: with only inputs 0 and 2 routable, index 1 carries pin 2.
        if (crossbar->CanRoute(out, in) != S_OK) continue;
        long in_related = -1, in_type = 0;
        crossbar->get_CrossbarPinInfo(true, in, &in_related, &in_type);
        choice->addItem(QStringLiteral("%1: %2").arg(in).arg(CrossbarPinName(in_type)),
                        QVariant::fromValue<qlonglong>(in));
      }
      // findData gives -1 for a pin that is not listed, including the initial -1 of routed, and
      // the drop-down then shows no selection.
      choice->setCurrentIndex(choice->findData(QVariant::fromValue<qlonglong>(routed)));
      form->addRow(QStringLiteral("%1: %2").arg(out).arg(CrossbarPinName(type)), choice);
      QObject::connect(
          choice, &QComboBox::currentIndexChanged, page,
          [page, alive, crossbar, choice, out](int index) {
            if_alive(page, alive, [&] {
              const long in = long(choice->itemData(index).toLongLong());
              // On refusal the selection goes back to the input the crossbar reports, with signals
              // blocked so that this does not route again.
              if (SUCCEEDED(crossbar->Route(out, in))) return;
              long now = -1;
              crossbar->get_IsRoutedTo(out, &now);
              const QSignalBlocker block(choice);
              choice->setCurrentIndex(choice->findData(QVariant::fromValue<qlonglong>(now)));
            });
          });
    }
  }
  if (form->rowCount() == 0) form->addRow(new QLabel(QStringLiteral("No settings."), page));
  run(page);
}

void ShowTunerPage(QWidget* owner, const QString& title, IAMTVTuner* tuner, PageAlive alive) {
  QDialog* page = new_page(owner, title);
  QFormLayout* form = add_layout(page);
  if (!tuner) {
    form->addRow(new QLabel(QStringLiteral("No settings."), page));
    run(page);
    return;
  }
  long min = 0, max = 0, channel = -1, video_sub = -1, audio_sub = -1;
  tuner->ChannelMinMax(&min, &max);
  tuner->get_Channel(&channel, &video_sub, &audio_sub);
  auto* channels = new QSpinBox(page);
  channels->setObjectName(QStringLiteral("Channel"));
  channels->setRange(int(min), int(std::max(min, max)));
  // std::clamp requires a lower bound that does not exceed the upper one, hence the inner max: a
  // reported range of 2 to 0 is treated as 2 to 2.
  channels->setValue(int(std::clamp(channel, min, std::max(min, max))));
  // With tracking on, typing 25 could tune to channel 2 on the way.
  channels->setKeyboardTracking(false);
  form->addRow(QStringLiteral("Channel"), channels);
  auto* frequency = new QLabel(page);
  frequency->setObjectName(QStringLiteral("Frequency"));
  form->addRow(QStringLiteral("Frequency"), frequency);
  auto* signal = new QLabel(page);
  signal->setObjectName(QStringLiteral("Signal"));
  form->addRow(QStringLiteral("Signal"), signal);

  long space = 0, input_type = TunerInputAntenna;
  tuner->get_TuningSpace(&space);
  tuner->get_InputType(0, &input_type);
  auto* spaces = new QSpinBox(page);
  spaces->setObjectName(QStringLiteral("TuningSpace"));
  spaces->setRange(0, 999);
  spaces->setValue(int(space));
  spaces->setKeyboardTracking(false);
  form->addRow(QStringLiteral("Tuning Space"), spaces);
  auto* inputs = new QComboBox(page);
  inputs->setObjectName(QStringLiteral("InputType"));
  inputs->addItem(QStringLiteral("Cable"), QVariant::fromValue<qlonglong>(TunerInputCable));
  inputs->addItem(QStringLiteral("Antenna"), QVariant::fromValue<qlonglong>(TunerInputAntenna));
  inputs->setCurrentIndex(inputs->findData(QVariant::fromValue<qlonglong>(input_type)));
  form->addRow(QStringLiteral("Input Type"), inputs);

  // The handlers and the timer each hold a copy. It checks alive itself, so it can be called
  // outside their if_alive blocks, and a failed read resets its value, so no old reading stays on
  // the page.
  auto refresh = [page, alive, tuner, frequency, signal] {
    if_alive(page, alive, [&] {
      long hz = 0, strength = AMTUNER_HASNOSIGNALSTRENGTH;
      if (FAILED(tuner->get_VideoFrequency(&hz))) hz = 0;
      if (FAILED(tuner->SignalPresent(&strength))) strength = AMTUNER_HASNOSIGNALSTRENGTH;
      frequency->setText(frequency_text(hz));
      signal->setText(signal_text(strength));
    });
  };
  refresh();
  QObject::connect(channels, &QSpinBox::valueChanged, page,
                   [page, alive, tuner, channels, refresh](int wanted) {
                     if_alive(page, alive, [&] {
                       if (FAILED(tuner->put_Channel(wanted, -1, -1))) {
                         long now = -1, v = -1, a = -1;
                         tuner->get_Channel(&now, &v, &a);
                         const QSignalBlocker block(channels);
                         channels->setValue(int(now));
                       }
                     });
                     // Shows the new channel's frequency at once instead of at the next timer
                     // tick.
                     refresh();
                   });
  QObject::connect(spaces, &QSpinBox::valueChanged, page, [page, alive, tuner, refresh](int v) {
    if_alive(page, alive, [&] { tuner->put_TuningSpace(v); });
    refresh();
  });
  QObject::connect(inputs, &QComboBox::currentIndexChanged, page,
                   [page, alive, tuner, inputs, refresh](int index) {
                     if_alive(page, alive, [&] {
                       tuner->put_InputType(0, long(inputs->itemData(index).toLongLong()));
                     });
                     refresh();
                   });
  // The page owns the timer, so the ticks end with it. Because refresh goes through if_alive, a
  // lost device disables this page within about half a second even if no control is touched. The
  // timer has to start before run, which may block until the page closes.
  auto* timer = new QTimer(page);
  QObject::connect(timer, &QTimer::timeout, page, refresh);
  timer->start(kSignalRefreshMs);
  run(page);
}

}  // namespace dshow
