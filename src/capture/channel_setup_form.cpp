#include "capture/channel_setup_form.h"

#include <algorithm>
#include <cstdint>

#include "app/main_form.h"
#include "app/settings_table.h"
#include "platform/dshow/tuner.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/sysutils.h"

TForm9* Form9 = nullptr;
int StoredChannelLastIndex = -1;

namespace {

using settings::kChannelsKey;
// No more lines are read than the tuner has channel numbers.
constexpr int kMaxStoredLines = static_cast<int>(dshow::kTvChannelMax);

// The frequency in 10-kHz units given to the tuner, 5.75 MHz lower with the
// fix. A frequency the tuner's overrides cannot hold (below 0 or above
// 32 bits in Hz) is refused like a text that is no number.
int tuner_units(const QString& frequency, bool fix) {
  const QString digits = QString(frequency).remove('.');
  const int64_t units = int64_t(vcl::StrToInt(digits)) - (fix ? 575 : 0);
  if (units < 0 || units * 10000 > int64_t(UINT32_MAX))
    throw vcl::EConvertError::NotAnInteger(digits);
  return static_cast<int>(units);
}

// "name | 100.25": the name before the bar less the blank in front of it,
// the frequency after it less the blank behind it.
struct ChannelLine {
  QString name;
  QString frequency;
};

ChannelLine split_line(const QString& line) {
  const int bar = line.indexOf('|');
  return {line.left(std::max(0, bar - 1)), line.mid(bar + 2)};
}

}  // namespace

TForm9::TForm9() {
  setObjectName("Form9");
  SetCaption("ZOL Player Channel Setup");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  ListBox1 = new vcl::TListBox(this);
  CheckBox1 = new vcl::TCheckBox(this);
  CheckBox1->SetCaption("frecv. fix");
}

void TForm9::FormCreate(vcl::TObject*) {
  StoredChannelLastIndex = -1;
  CheckBox1->SetChecked(Form1->FrequencyFix);
  registry::TRegistry reg;
  if (reg.KeyExists(kChannelsKey) && reg.OpenKey(kChannelsKey, false)) {
    StoredChannelLastIndex = reg.ReadInteger("canale");
    const int last = std::min(StoredChannelLastIndex, kMaxStoredLines - 1);
    for (int i = 0; i <= last; ++i) ListBox1->Items().Add(reg.ReadString(QString::number(i + 1)));
  }
}

void TForm9::CanaleREG() {
  registry::TRegistry reg;
  if (reg.OpenKey(kChannelsKey, true)) {
    Form1->ListBox2->Clear();
    Form1->Channels1->Clear();
    const int lines = ListBox1->Count();
    for (int k = 1; k <= lines; ++k) {
      reg.WriteInteger("canale", lines - 1);
      const QString line = ListBox1->Items().Strings(k - 1);
      if (!line.contains('|')) continue;
      const ChannelLine channel = split_line(line);
      Form1->channelreg(QString::number(k), tuner_units(channel.frequency, CheckBox1->Checked()),
                        channel.name);
      reg.WriteString(QString::number(k), line);
    }
    if (lines == 0) {
      reg.CloseKey();
      registry::TRegistry parent;
      if (parent.OpenKey(settings::kSettingsKey, true)) parent.DeleteKey("Channels");
    }
    Form1->ChannelCount = lines;
    if (Form1->LastChannel == -1) Form1->LastChannel = 0;
    Form1->ListBox2->SetItemIndex(Form1->LastChannel);
  }
  reg.CloseKey();
  if (Form1->LastChannel != -1) Form1->ListBox2->SetItemIndex(Form1->LastChannel);
}
