// The Qt dialog service as the user meets it: the file dialogs it opens.
#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "platform/vcl/forms.h"
#include "support/folders.h"

using namespace vcl;

namespace {

// Runs `steps` on the file dialog once it is open and modal.
void WhenFileDialog(std::function<void(QFileDialog*)> steps) {
  // Call this before Execute(): it only arms a timer and returns, and the steps then run from the
  // event loop while the dialog is open. Until a visible modal file dialog turns up, each tick
  // does nothing and the polling goes on.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, steps = std::move(steps)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before the steps, so that an event loop they enter cannot run them a second time.
    // The deletion is deferred because this lambda, which holds `steps`, belongs to the timer's
    // own connection.
    poll->stop();
    poll->deleteLater();
    steps(dialog);
    // A dialog the steps could not close is cancelled, so the test goes on.
    QPointer<QFileDialog> open = dialog;
    QTimer::singleShot(1000, [open] {
      // The pointer is null if the dialog was destroyed within that second.
      if (open && open->isVisible()) QMetaObject::invokeMethod(open, "reject");
    });
  });
  poll->start(20);
}

class QtFileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    UseQtDialogs();
    // Keeps its trailing slash, since the tests append file names to it directly.
    folder = testsupport::TempDir() + "dialogs/";
    QDir().mkpath(folder);
  }
  void TearDown() override { UseScriptedDialogs(); }
  QString folder;
};

TEST_F(QtFileDialogs, SaveOffersTheProposedNameInTheInitialFolder) {
  TSaveDialog save(nullptr);
  save.FileName = "zolplayer_settings.reg";
  save.Filter = "Reg Files (*.reg)|*.reg";
  save.InitialDir = folder;
  QString shown_dir;
  QStringList shown_files;
  bool save_mode = false;
  WhenFileDialog([&](QFileDialog* dialog) {
    // absolutePath() ends without a slash, so one is added to match `folder`.
    shown_dir = dialog->directory().absolutePath() + '/';
    shown_files = dialog->selectedFiles();
    save_mode = dialog->acceptMode() == QFileDialog::AcceptSave;
    // Called by name because QFileDialog::accept() is protected.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(save.Execute());
  EXPECT_TRUE(save_mode);
  EXPECT_EQ(shown_dir, folder);
  EXPECT_EQ(shown_files, QStringList{folder + "zolplayer_settings.reg"});
  // The bare name set above comes back as a full path.
  EXPECT_EQ(save.FileName, folder + "zolplayer_settings.reg");
}

TEST_F(QtFileDialogs, OpenStartsAtTheProposedFile) {
  testsupport::WriteFile(folder + "zolplayer_channels.reg", "REGEDIT4\r\n");
  TOpenDialog open(nullptr);
  open.FileName = "zolplayer_channels.reg";
  open.Filter = "Text Files (*.reg)|*.reg";
  open.InitialDir = folder;
  QStringList shown_files;
  WhenFileDialog([&](QFileDialog* dialog) {
    shown_files = dialog->selectedFiles();
    QMetaObject::invokeMethod(dialog, "reject");
  });
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(shown_files, QStringList{folder + "zolplayer_channels.reg"});
}

}  // namespace
