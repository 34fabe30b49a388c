// The update check: the update page, the new version's download, its
// signature check and the hand-over to it.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>

#include "app/exe_files.h"
#include "app/main_form.h"
#include "app/new_version_form.h"
#include "app/program.h"
#include "app/sites.h"
#include "app/update_check_browser.h"
#include "app/update_signature.h"
#include "platform/net/http.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/exe_dir.h"

namespace {

constexpr const char* kUpdatePage = "/zolplayerupdate.htm";
// 512 times 1,048,576, or 536,870,912 bytes.
constexpr qint64 kMaxUpdateBytes = 512LL << 20;
constexpr qint64 kMaxSignatureBytes = 1024;

QUrl update_page() { return QUrl(sites::MakerSite() + kUpdatePage); }

// Only digits and dots make a version; anything else on the page is no answer.
bool is_version(const QString& text) {
  // "0.60" and "2" match; an empty text, "1." and "v2" do not.
  static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
  return form.match(text).hasMatch();
}

// What is under way now. `download` holds first the program's transfer, then its signature's. Both
// pointers turn null by themselves when their object is destroyed.
struct Update {
  QPointer<net::TDownload> download;
  QPointer<QProgressDialog> progress;
};

Update& pending_update() {
  static Update u;
  return u;
}

void close_progress() {
  if (pending_update().progress) {
    pending_update().progress->hide();
    pending_update().progress->deleteLater();
  }
}

void report_download_error(const QString& address, const QString& why) {
  vcl::ShowMessage("ZOL Player encountered an error while downloading " + address +
                   (why.isEmpty() ? QString() : "\n(" + why + ")"));
}

}  // namespace

// Made at first use, and made again if the earlier browser has been destroyed. Form1 must exist by
// then.
net::THiddenBrowser& WebBrowser1() {
  static QPointer<net::THiddenBrowser> browser;
  if (!browser) {
    browser = new net::THiddenBrowser(platform::Slot::UpdateDownload, Form1);
    browser->OnDocumentComplete = [] { WebBrowser1DocumentComplete(); };
  }
  return *browser;
}

// The update check and the title lookup share this browser, so the address of the finished page
// decides who gets it.
void WebBrowser1DocumentComplete() {
  net::THiddenBrowser& browser = WebBrowser1();
  if (browser.LocationURL() == update_page()) {
    Form1->UpdateReply(browser.Document().text);
    return;
  }
  TitleLookupPageComplete(browser.LocationURL(), browser.Document());
}

void TForm1::BindUpdateCheck() {
  On(Timer3->OnTimer, &TForm1::Timer3Timer);
  On(CheckNow1->OnClick, &TForm1::CheckNow1Click);
  On(lastart->OnClick, &TForm1::lastartClick);
}

void TForm1::Timer3Timer(TObject*) {
  // With the check switched off the timer stays enabled, so switching it on later still leads to a
  // check at the next tick.
  if (!lastart->Checked()) return;
  WebBrowser1().Navigate(update_page());
  Timer3->SetEnabled(false);
}

void TForm1::CheckNow1Click(TObject*) {
  // Set before the page is asked for: UpdateReply shows its failure and "up to date" boxes only
  // for a check the user started.
  ManualUpdateCheck = true;
  WebBrowser1().Navigate(update_page());
}

void TForm1::lastartClick(TObject*) { autodownload->SetEnabled(lastart->Checked()); }

void TForm1::UpdateReply(const QString& page_text) {
  // Holds the raw page text until the version has been recognised; the trimmed version replaces it
  // below.
  LatestVersion = page_text;
  if (page_text.isEmpty() || page_text.startsWith('N') || page_text.startsWith('C')) {
    if (ManualUpdateCheck) {
      vcl::ShowMessage("Could not establish a connection to " + sites::MakerSite());
      ManualUpdateCheck = false;
    }
    return;
  }
  const QString version = page_text.trimmed();
  if (!is_version(version)) {
    if (ManualUpdateCheck) {
      vcl::ShowMessage("The update page of " + sites::MakerSite() + " does not name a version.");
      ManualUpdateCheck = false;
    }
    return;
  }
  LatestVersion = version;
  // Versions are compared as text, with no notion of newer or older: while 0.60 runs, a page
  // saying 0.61 starts the download.
  if (version != ProgramVersion && autodownload->Checked()) {
    DownloadUpdate(version);
    return;
  }
  if (version != ProgramVersion) {
    Form11->Show();
    return;
  }
  if (ManualUpdateCheck) {
    ManualUpdateCheck = false;
    vcl::ShowMessage("Your program is up to date.");
  }
}

// True through both transfers, since the signature's takes the place of the program's within one
// callback.
bool TForm1::UpdateDownloading() const { return !pending_update().download.isNull(); }

void TForm1::CancelUpdateDownload() {
  if (pending_update().download) pending_update().download->Cancel();
}

// Returns once the transfer has started; the rest runs in the OnDone callbacks. The program goes
// to a .part file, its signature is fetched and checked, the file gets its final name, the
// hand-over file is written, and the program exits into the new version. A call during a running
// download does nothing.
void TForm1::DownloadUpdate(const QString& version) {
  if (!is_version(version) || UpdateDownloading()) return;
  StatusBar1->Panels(0).SetText(version + " version was released! Downloading now, please wait...");
  // The name comes from the version alone, never from the page.
  const QString digits = QString(version).remove('.');
  const QString address = sites::MakerSite() + "/zolplayer" + digits + ".exe";
  // Version 0.61 gives zolplayer061.exe, a name that the clean-up at start-up recognises as an old
  // program file later on.
  const QString target = win::ExeDir() + "zolplayer" + digits + ".exe";
  const QString part = target + ".part";

  auto* progress = new QProgressDialog("Downloading " + address, "Cancel", 0, 0, this,
                                       Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  progress->setObjectName("UpdateProgress");
  progress->setWindowTitle("ZOL Player");
  progress->setWindowModality(Qt::NonModal);
  // Reaching the maximum must not close or reset the dialog, because the signature is still to
  // come; close_progress ends it.
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->setMinimumDuration(0);
  pending_update().progress = progress;

  auto* download = new net::TDownload(platform::Slot::UpdateDownload, QUrl(address), part,
                                      kMaxUpdateBytes, this);
  pending_update().download = download;
  QObject::connect(progress, &QProgressDialog::canceled, download,
                   [download] { download->Cancel(); });
  download->OnProgress = [progress](qint64 received, qint64 total) {
    if (!progress) return;
    // Counted in KiB to fit an int: the largest download makes 524,288 steps. An unknown total
    // gives the maximum 0, which shows a busy bar.
    progress->setMaximum(total > 0 ? int(total / 1024) : 0);
    progress->setValue(int(received / 1024));
  };
  download->OnDone = [this, download, address, target, part](bool ok, const QString& why) {
    // Deleted later, not here, because this callback still belongs to the object.
    download->deleteLater();
    // Cleared by hand: the deferred deletion would leave the pointer set, and UpdateDownloading
    // true, for a while longer.
    pending_update().download.clear();
    if (!ok) {
      close_progress();
      QFile::remove(part);
      if (why == "cancelled")
        StatusBar1->Panels(0).SetText("Download cancelled.");
      else
        report_download_error(address, why);
      return;
    }
    // The detached signature, then the check over the whole file.
    const QString sig_address = address + ".sig";
    auto* sig = new net::TDownload(platform::Slot::UpdateDownload, QUrl(sig_address), part + ".sig",
                                   kMaxSignatureBytes, this);
    // Registered so that CancelUpdateDownload now reaches the signature's transfer.
    pending_update().download = sig;
    sig->OnDone = [this, sig, sig_address, target, part](bool sig_ok, const QString& sig_why) {
      sig->deleteLater();
      pending_update().download.clear();
      close_progress();
      QFile sig_file(part + ".sig");
      QByteArray signature;
      // If the file cannot be opened the signature stays empty, and the check below decides on
      // that.
      if (sig_ok && sig_file.open(QIODevice::ReadOnly)) signature = sig_file.readAll();
      sig_file.close();
      QFile::remove(part + ".sig");
      if (!sig_ok) {
        QFile::remove(part);
        if (sig_why == "cancelled")
          StatusBar1->Panels(0).SetText("Download cancelled.");
        else
          report_download_error(sig_address, sig_why);
        return;
      }
      QString bad;
      // Has to come before the rename: only a file that passed gets the .exe name and the right to
      // execute.
      if (!UpdateSignatureValid(part, signature, &bad)) {
        QFile::remove(part);
        StatusBar1->Panels(0).SetText("");
        vcl::ShowMessage("The downloaded update failed its signature check (" + bad +
                         ") and was deleted. ZOL Player was not changed.");
        return;
      }
      StatusBar1->Panels(0).SetText("Download complete.");
      // Both names lie in the same folder, so the rename replaces an existing target in one step;
      // QFile::rename would refuse to overwrite it.
      if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) !=
          0) {
        QFile::remove(part);
        report_download_error(target, "the file could not be put in place");
        return;
      }
      // Mode 0755; without the execute right the new version could not be started.
      QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
      // The hand-over file names the running program for the next start to remove.
      const QString info = win::ExeDir() + kUpdateInfoFile;
      // The file appears under its name only at commit, so the next start cannot read a
      // half-written line.
      QSaveFile handover(info);
      const QByteArray line =
          QFile::encodeName(win::ExeDir() +
                            QFileInfo(QCoreApplication::applicationFilePath()).fileName()) +
          "\r\n";
      // If this fails, the running program stays open and the new version is not started.
      if (!handover.open(QIODevice::WriteOnly) || handover.write(line) != line.size() ||
          !handover.commit()) {
        vcl::Application()->ShowException(
            vcl::EInOutError(info + ": " + handover.errorString()).what());
        return;
      }
      // The settings are saved by the exit path; the new version starts last.
      BeforeEndProcess([target] { QProcess::startDetached(target, {}, win::ExeDir()); });
      vcl::SafeCall([this] { Exit1Click(this); });
      // Still here: the start of the new version is taken back, so that a later ordinary exit does
      // not launch it.
      BeforeEndProcess({});
    };
    sig->Start();
  };
  progress->show();
  // Started last, when both callbacks are in place.
  download->Start();
}
