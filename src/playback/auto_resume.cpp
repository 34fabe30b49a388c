// Auto-resume positions: the question asked when a known file plays again,
// and the recent-files menu built from the same entries.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <optional>

#include "app/main_form.h"
#include "app/minireg.h"
#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "playback/auto_resume_form.h"

using namespace vcl;

namespace {

const QString kNamesKey = QLatin1String(settings::kResumeNames);
const QString kPositionsKey = QLatin1String(settings::kResumePositions);
// The recent-file item keeps its path here; its caption is only for showing.
constexpr char kPathProperty[] = "recentFilePath";

QString entry_value(const QString& key, int entry) {
  QString text;
  FetchRegString(registry::HKEY_CURRENT_USER, key + QString::number(entry), text);
  return text;
}

// Entries made on Windows keep their backslashes.
QString file_name_of(const QString& path) {
  const int cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.mid(cut + 1);
}

// One resume question waiting for its answer. It belongs to the file in the
// graph: when the graph lets that file go (another file plays, the graph is
// released or cleared) the question ends unanswered and leaves the graph alone.
class PendingQuestion : public dshow::TGraphComponent {
 public:
  explicit PendingQuestion(dshow::TFilterGraph* graph) { SetFilterGraph(graph); }
  ~PendingQuestion() override { SetFilterGraph(nullptr); }

  void Abandon() {
    if (abandoned) return;
    abandoned = true;
    loop.quit();
    if (Form10) Form10->Hide();
  }

  QEventLoop loop;
  bool abandoned = false;

 protected:
  void GraphCleared() override { Abandon(); }
};

PendingQuestion* waiting_question = nullptr;

// A stored position that can be used for this file; none when it is not a
// decimal number, negative or beyond the file's end.
std::optional<int64_t> usable_position(const QString& stored, int64_t length) {
  bool ok = false;
  const qlonglong position = stored.trimmed().toLongLong(&ok);
  if (!ok || position < 0) return std::nullopt;
  if (length > 0 && position >= length) return std::nullopt;
  return position;
}

}  // namespace

void TForm1::AutoResumeOffer(const QString&) {
  const QString name = file_name_of(CurrentFile);
  // The entries there are, not every number up to the stored count.
  for (int i : settings::ResumeEntryNumbers(ResumeCount)) {
    if (file_name_of(entry_value(kNamesKey, i)) != name) continue;
    if (!Form10) return;

    // An older question still waiting is about a file that no longer plays.
    if (waiting_question) waiting_question->Abandon();
    PendingQuestion question(FilterGraph1);
    PendingQuestion* const outer = waiting_question;
    waiting_question = &question;
    struct Restore {
      PendingQuestion* outer;
      ~Restore() {
        waiting_question = outer;
        if (Form10) Form10->OnDone = {};
      }
    } restore{outer};

    FilterGraph1->Pause();
    Delay(250);
    const QString stored = entry_value(kPositionsKey, i);
    if (question.abandoned || Application()->Terminated()) return;
    Form10->OnDone = [&question](TObject*) { question.loop.quit(); };
    Form10->Show();
    if (!ResumeAnswered && !Form10->Dismissed) {
      // The program ending ends the wait, whether its loop is running or not.
      QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &question.loop,
                       &QEventLoop::quit);
      QTimer ending;
      QObject::connect(&ending, &QTimer::timeout, &question.loop, [&question] {
        if (Application()->Terminated()) question.loop.quit();
      });
      ending.start(100);
      question.loop.exec();
    }
    if (question.abandoned) return;
    const bool answered = ResumeAnswered;
    ResumeAnswered = false;
    if (!answered) {
      // Closed another way or the program is ending: the file plays from its start.
      Form10->Hide();
      FilterGraph1->Play();
      return;
    }
    if (Form10->RadioButton1->isChecked()) {
      if (auto position = usable_position(stored, FilterGraph1->Duration()))
        FilterGraph1->SetCurrentPosition(*position);
      FilterGraph1->Play();
      return;
    }
    FilterGraph1->Play();
    // Clearing the offer box stops further questions.
    if (!AutoResume1->Checked()) return;
  }
}

void TForm1::BuildRecentFilesMenu() {
  if (ResumeCount <= 0) return;
  for (int i = ResumeCount; i >= std::max(1, ResumeCount - 3); --i) {
    const QString path = entry_value(kNamesKey, i);
    if (i == ResumeCount) LastPlayedFile = path;
    if (path.isEmpty()) continue;
    // "&" would mark a shortcut letter in the caption.
    auto* item = new TMenuItem(this, QString(path).replace('&', "&&"));
    item->setProperty(kPathProperty, path);
    item->Tag = i;
    item->OnClick = [this](TObject* s) { OnSelectFilm(s); };
    File2->Add(item);
  }
}

void TForm1::OnSelectFilm(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  const QString path = item->property(kPathProperty).toString();
  if (!QFileInfo(path).isFile()) {
    ShowMessage(path + " could not be located.");
    return;
  }
  if (FilterGraph1->Mode() == dshow::gmCapture && SilentChannelChange1->Checked()) {
    SetLineInMute(true);
    Delay(100);
  }
  Canale(false);
  PlayAppendedFile(path);
}
