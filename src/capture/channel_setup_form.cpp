#include "capture/channel_setup_form.h"

#include <algorithm>
#include <stdexcept>

#include "app/main_form.h"
#include "platform/dshow/tuner.h"
#include "platform/registry/tregistry.h"

TForm9* Form9 = nullptr;
int StoredChannelLastIndex = -1;

namespace {

constexpr const char* kPlayerKey = "Software\\Brindlewave\\ZOLPlayer";
constexpr const char* kChannelsKey = "Software\\Brindlewave\\ZOLPlayer\\Channels";
// No more lines are read than the tuner has channel numbers.
constexpr int kMaxStoredLines = static_cast<int>(dshow::kTvChannelMax);

int str_to_int(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok)
    throw std::runtime_error(QString("'%1' is not a valid integer value").arg(text).toStdString());
  return value;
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
      int units = str_to_int(QString(channel.frequency).remove('.'));
      if (CheckBox1->Checked()) units -= 575;
      Form1->channelreg(QString::number(k), units, channel.name);
      reg.WriteString(QString::number(k), line);
    }
    if (lines == 0) {
      reg.CloseKey();
      registry::TRegistry parent;
      if (parent.OpenKey(kPlayerKey, true)) parent.DeleteKey("Channels");
    }
    Form1->ChannelCount = lines;
    if (Form1->LastChannel == -1) Form1->LastChannel = 0;
    Form1->ListBox2->SetItemIndex(Form1->LastChannel);
  }
  reg.CloseKey();
  if (Form1->LastChannel != -1) Form1->ListBox2->SetItemIndex(Form1->LastChannel);
}
