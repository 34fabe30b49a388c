/*
 * Offers the encoders whose output fits an AVI file, makes them, and lets the user change their
 * properties. The lists come from fixed factory names, tested against the pad templates of avimux.
 * Chosen settings sit in one process-wide map, from codec id to property name to value as text.
 * The dialog takes an element from MakeEncoder, so it opens with the stored settings, and on OK
 * writes what was changed back to the map. MakeEncoder reads the map when it makes an element, so
 * a change reaches later encoders and leaves running ones alone.
 */
#include "platform/dshow/encoder.h"

#include <gst/gst.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "platform/backends.h"
#include "platform/dshow/gst_ptr.h"

namespace dshow {
namespace {

// Tried in this order; kept when installed and the multiplexer takes them.
constexpr const char* kVideoFactories[] = {"x264enc", "avenc_mpeg4", "avenc_msmpeg4", "avenc_mjpeg",
                                           "avenc_mpeg2video"};
constexpr const char* kAudioFactories[] = {"lamemp3enc", "avenc_ac3", "avenc_mp2", "alawenc",
                                           "mulawenc"};

constexpr const char* kRawVideoName = "Uncompressed video (YUY2)";
constexpr const char* kRawAudioName = "PCM audio (16 bits)";

// Codec id, then property name, then value as text. Kept in memory for the life of the process.
std::map<QString, std::map<QString, QString>>& settings_store() {
  static std::map<QString, std::map<QString, QString>> store;
  return store;
}

// A QPointer turns null by itself when the dialog is deleted on closing, so OpenEncoderDialog
// cannot hand out a dead pointer.
QPointer<QDialog> g_open_dialog;

// What the AVI multiplexer accepts on its video or audio sink pads, from the first template whose
// name starts that way. Null when avimux is not installed; the compressor lists are then empty,
// even of the uncompressed entry.
GstCapsPtr mux_caps(bool video) {
  GstObjectPtr<GstElementFactory> mux(gst_element_factory_find("avimux"));
  if (!mux) return {};
  for (const GList* l = gst_element_factory_get_static_pad_templates(mux.get()); l; l = l->next) {
    auto* templ = static_cast<GstStaticPadTemplate*>(l->data);
    if (templ->direction == GST_PAD_SINK &&
        g_str_has_prefix(templ->name_template, video ? "video" : "audio"))
      return GstCapsPtr(gst_static_pad_template_get_caps(templ));
  }
  return {};
}

// Whether the encoder's output fits the multiplexer's pad.
bool mux_takes(GstElementFactory* factory, GstCaps* accepted) {
  // One fitting source template is enough. This compares what the elements declare; nothing is
  // instantiated or negotiated.
  for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l; l = l->next) {
    auto* templ = static_cast<GstStaticPadTemplate*>(l->data);
    if (templ->direction != GST_PAD_SRC) continue;
    GstCapsPtr caps(gst_static_pad_template_get_caps(templ));
    if (gst_caps_can_intersect(caps.get(), accepted)) return true;
  }
  return false;
}

template <size_t N>
std::vector<TMoniker> compressors(const char* const (&factories)[N], bool video) {
  std::vector<TMoniker> out;
  // The registry can be searched only after GStreamer is initialised; before that the list is
  // simply empty.
  if (!gst_is_initialized()) return out;
  GstCapsPtr accepted = mux_caps(video);
  if (!accepted) return out;
  for (const char* name : factories) {
    GstObjectPtr<GstElementFactory> factory(gst_element_factory_find(name));
    if (!factory || !mux_takes(factory.get(), accepted.get())) continue;
    const char* long_name =
        gst_element_factory_get_metadata(factory.get(), GST_ELEMENT_METADATA_LONGNAME);
    // The factory name becomes the moniker's id, which MakeEncoder later passes to
    // gst_element_factory_make. It also stands in for a missing long name.
    out.push_back({QStringLiteral("gst"), QLatin1String(name),
                   QString::fromUtf8(long_name ? long_name : name)});
  }
  // The user sees the list by name, so the order of the factory table matters only between equal
  // names. The uncompressed entry is added after the sort to stay last.
  std::stable_sort(out.begin(), out.end(), [](const TMoniker& a, const TMoniker& b) {
    return a.friendly_name.compare(b.friendly_name, Qt::CaseInsensitive) < 0;
  });
  out.push_back({QStringLiteral("gst"), QLatin1String(kRawCodecId),
                 QLatin1String(video ? kRawVideoName : kRawAudioName)});
  return out;
}

// Settings a user can change on a made element: readable and writable
// after construction, of a type the dialog has a control for, not the
// object's own name or parent.
bool editable(const GParamSpec* param) {
  // Both bits must be set. Testing for a non-zero result would let through properties that can
  // only be read or only be written.
  if ((param->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE) return false;
  if (param->flags & (G_PARAM_CONSTRUCT_ONLY | G_PARAM_DEPRECATED)) return false;
  if (param->owner_type == GST_TYPE_OBJECT || param->owner_type == GST_TYPE_ELEMENT) return false;
  const GType t = G_PARAM_SPEC_VALUE_TYPE(param);
  return t == G_TYPE_BOOLEAN || t == G_TYPE_INT || t == G_TYPE_UINT || t == G_TYPE_INT64 ||
         t == G_TYPE_UINT64 || t == G_TYPE_LONG || t == G_TYPE_ULONG || t == G_TYPE_FLOAT ||
         t == G_TYPE_DOUBLE || G_TYPE_IS_ENUM(t);
}

// The integer range a spin box can show of an integer property.
void int_range(const GParamSpec* param, qint64* min, qint64* max) {
  // QSpinBox works in int, so wider ranges are cut: a guint property of 0 to 4294967295 becomes 0
  // to 2147483647. The unsigned 64-bit maximum is cut before the cast to qint64, because a huge
  // one would turn negative.
  const GType t = G_PARAM_SPEC_VALUE_TYPE(param);
  if (t == G_TYPE_INT) {
    *min = G_PARAM_SPEC_INT(param)->minimum, *max = G_PARAM_SPEC_INT(param)->maximum;
  } else if (t == G_TYPE_UINT) {
    *min = G_PARAM_SPEC_UINT(param)->minimum, *max = G_PARAM_SPEC_UINT(param)->maximum;
  } else if (t == G_TYPE_INT64) {
    *min = G_PARAM_SPEC_INT64(param)->minimum, *max = G_PARAM_SPEC_INT64(param)->maximum;
  } else if (t == G_TYPE_UINT64) {
    *min = 0, *max = qint64(std::min<guint64>(G_PARAM_SPEC_UINT64(param)->maximum, INT_MAX));
  } else if (t == G_TYPE_LONG) {
    *min = G_PARAM_SPEC_LONG(param)->minimum, *max = G_PARAM_SPEC_LONG(param)->maximum;
  } else {
    *min = 0, *max = qint64(std::min<gulong>(G_PARAM_SPEC_ULONG(param)->maximum, INT_MAX));
  }
  *min = std::max<qint64>(*min, INT_MIN);
  *max = std::min<qint64>(*max, INT_MAX);
}

// One control for a setting, showing its value; `read` gives the value
// the control holds, as text.
QWidget* make_control(QWidget* parent, GstElement* element, GParamSpec* param,
                      std::function<QString()>* read) {
  // The `read` functions capture just the widget, not the element, so they still work after the
  // element is gone and for as long as the widget lives.
  const GType t = G_PARAM_SPEC_VALUE_TYPE(param);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, t);
  g_object_get_property(G_OBJECT(element), param->name, &value);
  QWidget* control = nullptr;
  if (t == G_TYPE_BOOLEAN) {
    auto* box = new QCheckBox(parent);
    box->setChecked(g_value_get_boolean(&value));
    *read = [box] { return QString(box->isChecked() ? "true" : "false"); };
    control = box;
  } else if (G_TYPE_IS_ENUM(t)) {
    auto* combo = new QComboBox(parent);
    auto* klass = static_cast<GEnumClass*>(g_type_class_ref(t));
    // The nick is both the label and the stored value, since gst_util_set_object_arg understands
    // it. One item is added per value, so `i` is also the index in the box.
    for (guint i = 0; i < klass->n_values; ++i) {
      combo->addItem(QString::fromUtf8(klass->values[i].value_nick),
                     QString::fromUtf8(klass->values[i].value_nick));
      if (klass->values[i].value == g_value_get_enum(&value)) combo->setCurrentIndex(int(i));
    }
    g_type_class_unref(klass);
    *read = [combo] { return combo->currentData().toString(); };
    control = combo;
  } else if (t == G_TYPE_FLOAT || t == G_TYPE_DOUBLE) {
    auto* spin = new QDoubleSpinBox(parent);
    const bool f = t == G_TYPE_FLOAT;
    // A value with more decimals is rounded on display: 0.12345 shows as 0.123.
    spin->setDecimals(3);
    spin->setRange(f ? G_PARAM_SPEC_FLOAT(param)->minimum : G_PARAM_SPEC_DOUBLE(param)->minimum,
                   f ? G_PARAM_SPEC_FLOAT(param)->maximum : G_PARAM_SPEC_DOUBLE(param)->maximum);
    spin->setValue(f ? g_value_get_float(&value) : g_value_get_double(&value));
    *read = [spin] { return QString::number(spin->value(), 'g', 12); };
    control = spin;
  } else {
    auto* spin = new QSpinBox(parent);
    qint64 min = 0, max = 0;
    int_range(param, &min, &max);
    spin->setRange(int(min), int(max));
    // Going through a 64-bit integer lets one clamp serve the integer types: a guint of 4294967295
    // stays positive here and is then cut to 2147483647. Unsigned 64-bit values are cut first, as
    // they may not fit a signed one.
    GValue as_int64 = G_VALUE_INIT;
    g_value_init(&as_int64, G_TYPE_INT64);
    if (t == G_TYPE_UINT64)
      g_value_set_int64(&as_int64, gint64(std::min<guint64>(g_value_get_uint64(&value), INT_MAX)));
    else
      g_value_transform(&value, &as_int64);
    spin->setValue(int(std::clamp<gint64>(g_value_get_int64(&as_int64), min, max)));
    g_value_unset(&as_int64);
    *read = [spin] { return QString::number(spin->value()); };
    control = spin;
  }
  g_value_unset(&value);
  control->setObjectName(QString::fromUtf8(param->name));
  control->setToolTip(QString::fromUtf8(g_param_spec_get_blurb(param)));
  return control;
}

}  // namespace

std::vector<TMoniker> VideoCompressors() { return compressors(kVideoFactories, true); }
std::vector<TMoniker> AudioCompressors() { return compressors(kAudioFactories, false); }

// Tests the form of the moniker, not whether the factory is installed; MakeEncoder returns null
// for an unknown one.
bool IsCodecMoniker(const TMoniker& moniker) {
  return moniker.backend == QLatin1String("gst") && !moniker.id.isEmpty();
}

GstElement* MakeEncoder(const TMoniker& codec, bool video) {
  if (!IsCodecMoniker(codec)) return nullptr;
  if (codec.id == QLatin1String(kRawCodecId)) {
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (!filter) return nullptr;
    // The filter takes its own reference to the caps, so this one can go at the end of the block.
    GstCapsPtr caps(
        gst_caps_from_string(video ? "video/x-raw,format=YUY2" : "audio/x-raw,format=S16LE"));
    g_object_set(filter, "caps", caps.get(), nullptr);
    return filter;
  }
  GstElement* encoder = gst_element_factory_make(codec.id.toUtf8().constData(), nullptr);
  if (!encoder) return nullptr;
  // Live pictures: frames leave the encoder as they come, so the file
  // holds the time recorded.
  if (codec.id == QLatin1String("x264enc"))
    gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
  // Stored settings come after the tuning above, so a "tune" chosen by the user wins.
  for (const auto& [property, value] : EncoderSettings(codec.id))
    gst_util_set_object_arg(G_OBJECT(encoder), property.toUtf8().constData(),
                            value.toUtf8().constData());
  return encoder;
}

std::map<QString, QString> EncoderSettings(const QString& codec_id) {
  // Looks up with find rather than [], so asking about a codec does not create an entry. The
  // caller gets a copy.
  const auto it = settings_store().find(codec_id);
  return it == settings_store().end() ? std::map<QString, QString>{} : it->second;
}

void SetEncoderSetting(const QString& codec_id, const QString& property, const QString& value) {
  settings_store()[codec_id][property] = value;
}

void ClearEncoderSettings() { settings_store().clear(); }

bool ShowEncoderSettings(QWidget* owner, const TMoniker& codec) {
  if (!IsCodecMoniker(codec) || codec.id == QLatin1String(kRawCodecId)) return false;
  // The video flag matters only for the uncompressed codec, which was refused above, so true
  // serves audio encoders too.
  GstElementPtr element = adopt_floating(MakeEncoder(codec, true));
  if (!element) return false;
  guint count = 0;
  GParamSpec** params = g_object_class_list_properties(G_OBJECT_GET_CLASS(element.get()), &count);

  auto* dialog = new QDialog(owner);
  dialog->setWindowTitle(codec.friendly_name);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  auto* outer = new QVBoxLayout(dialog);
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  scroll->setWidget(page);
  outer->addWidget(scroll);

  // `shown` is the control's text when the dialog opened, the reference for telling what the user
  // changed.
  struct Row {
    QString property;
    QString shown;
    std::function<QString()> read;
  };
  // Shared with the OK handler, which can run after this function has returned when the dialog is
  // not waited for.
  auto rows = std::make_shared<std::vector<Row>>();
  for (guint i = 0; i < count; ++i) {
    if (!editable(params[i])) continue;
    Row row{QString::fromUtf8(params[i]->name), {}, {}};
    QWidget* control = make_control(page, element.get(), params[i], &row.read);
    // Read back from the control rather than the element, so rounding or cutting in the control
    // does not count as a change by the user.
    row.shown = row.read();
    form->addRow(QString::fromUtf8(g_param_spec_get_nick(params[i])), control);
    rows->push_back(std::move(row));
  }
  // Only the array is ours; the property descriptions belong to the class.
  g_free(params);
  if (rows->empty()) {
    delete dialog;
    return false;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Copied because the handler may outlive the caller's moniker.
  const QString id = codec.id;
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, rows, id] {
    // Only what was changed is kept, so defaults stay the encoder's own.
    for (const Row& row : *rows) {
      const QString now = row.read();
      // Compared with the value at opening, not with the encoder's default: a bitrate shown as
      // 4000 and set back to a default of 2048 is stored as "2048".
      if (now != row.shown) SetEncoderSetting(id, row.property, now);
    }
    dialog->accept();
  });
  outer->addWidget(buttons);
  dialog->resize(420, 480);

  // Set before the dialog is shown, so a test can fetch it as soon as this returns.
  g_open_dialog = dialog;
  if (platform::IsTest(platform::Slot::Dialogs)) {
    dialog->open();
    return true;
  }
  // The dialog is deleted on closing, so nothing after this call may touch it.
  dialog->exec();
  return true;
}

QDialog* OpenEncoderDialog() { return g_open_dialog.data(); }

}  // namespace dshow
