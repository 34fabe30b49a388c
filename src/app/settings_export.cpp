// Settings export and import through REGEDIT4 files.
#include "app/settings_export.h"

#include <QFile>
#include <QSaveFile>

#include "app/main_form.h"
#include "app/program.h"
#include "app/settings_table.h"
#include "capture/channel_setup_form.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/regkey.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/regular_file.h"
#include "platform/win/exe_dir.h"

namespace {

// The exported branch keeps the spelling the registry editor is given.
constexpr const char* kExportedSettings = "SOFTWARE\\Brindlewave\\ZOLPlayer";
constexpr const char* kExportedChannels = "SOFTWARE\\Brindlewave\\ZOLPlayer\\Channels";

// A .reg file of the player is a few hundred kilobytes at most.
constexpr qint64 kMaxImportSize = 16 * 1024 * 1024;

struct Branch {
  registry::HKEY root;
  QString path;  // below the root
};

// Where an imported key may go: the settings key and everything below it,
// and the tuner's frequency overrides.
bool importable(const QString& full_path, Branch& branch) {
  // The backslash is part of the prefix, so the root's name has to match as a whole and the
  // remainder starts directly with the key path.
  const QString user = registry::RootName(registry::HKEY_CURRENT_USER) + '\\';
  const QString machine = registry::RootName(registry::HKEY_LOCAL_MACHINE) + '\\';
  const QString settings_key = settings::kSettingsKey;
  // remove_tuner_overrides appends the channel number straight to this constant; without its last
  // character it is the bare key to compare with.
  const QString overrides = QString(settings::kTunerOverrides).chopped(1);
  if (full_path.startsWith(user, Qt::CaseInsensitive)) {
    const QString path = full_path.mid(user.size());
    // Either the key itself or something behind a separator: a sibling key whose name merely
    // begins with the same letters is refused. Case is ignored.
    if (path.compare(settings_key, Qt::CaseInsensitive) == 0 ||
        path.startsWith(settings_key + '\\', Qt::CaseInsensitive)) {
      branch = {registry::HKEY_CURRENT_USER, path};
      // Paths with an empty component, from a doubled or trailing backslash, are refused. The
      // branch is already filled by then, so callers may use it only when the result is true.
      return !path.contains("\\\\") && !path.endsWith('\\');
    }
  } else if (full_path.startsWith(machine, Qt::CaseInsensitive)) {
    const QString path = full_path.mid(machine.size());
    // Only the overrides key itself matches here; keys below it are refused.
    if (path.compare(overrides, Qt::CaseInsensitive) == 0) {
      branch = {registry::HKEY_LOCAL_MACHINE, path};
      return true;
    }
  }
  return false;
}

QString error_text(registry::LONG code) {
  return code == registry::ERROR_ACCESS_DENIED ? QStringLiteral("access denied")
                                               : QStringLiteral("error %1").arg(code);
}

}  // namespace

// Doubles each backslash, as REGEDIT4 strings need: C:\tv becomes C:\\tv.
QString EscapeRegText(const QString& text) {
  QString out = text;
  return out.replace('\\', QStringLiteral("\\\\"));
}

bool SaveRegBranch(registry::HKEY root, const QString& key_path, const QString& file_name) {
  QString path = key_path;
  if (path.endsWith('\\')) path.chop(1);
  // Changes still pending are flushed before the tree is read for the export.
  registry::FlushRegistry();
  registry::RegKey tree;
  // A key that does not exist gives its header line alone.
  if (registry::ReadKeyTree(root, path, tree) != registry::ERROR_SUCCESS) tree = registry::RegKey();
  QSaveFile file(file_name);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray text = registry::WriteRegExport(registry::RootName(root) + '\\' + path, tree);
  // QSaveFile replaces the target only on commit. After a short write commit is not called, and a
  // file already there keeps its old content.
  return file.write(text) == text.size() && file.commit();
}

// Reads and parses the whole file before the first change, then applies the keys in file order.
// The first failure ends the import, and keys merged before it stay merged: changed tells the
// caller about those, while ok is set only when the loop has run to its end.
RegImport ImportRegFile(const QString& file_name) {
  RegImport result;
  // Only a regular file is read: a FIFO in its place is refused at once.
  const vcl::RegularFileRead read = vcl::ReadRegularFile(file_name, kMaxImportSize);
  if (!read.Ok()) {
    result.error = file_name + ": " + vcl::RegularFileStatusText(read.status);
    return result;
  }
  registry::RegFile parsed;
  QString why;
  if (!registry::ParseRegText(read.data, parsed, &why)) {
    result.error = file_name + " is not a REGEDIT4 file: " + why;
    return result;
  }

  for (const registry::RegFileKey& key : parsed.keys) {
    Branch branch{};
    if (!importable(key.path, branch)) {
      // Skipped entries are counted by value: a refused key with three values adds 3, while an
      // empty key or a key removal adds 1.
      result.skipped += key.remove ? 1 : std::max<int>(1, int(key.values.size()));
      continue;
    }
    if (key.remove) {
      registry::TRegistry reg;
      reg.RootKey = branch.root;
      // A key that is already gone counts as removed, so importing the same file twice does not
      // fail here.
      if (reg.KeyExists(branch.path) && !reg.DeleteKey(branch.path)) {
        result.error = "[-" + key.path + "] could not be removed";
        return result;
      }
      result.changed = true;
      ++result.applied;
      continue;
    }
    // One key, one step: its values become durable together when it closes.
    registry::HKEY handle = nullptr;
    // Opens the key if it exists and creates it otherwise. From here rc carries the first error:
    // the value loop stops on it, and the close below does not replace it.
    registry::LONG rc =
        registry::RegCreateKeyExA(branch.root, branch.path.toUtf8().constData(), 0, nullptr, 0,
                                  registry::KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    for (const registry::RegFileValue& value : key.values) {
      if (rc != registry::ERROR_SUCCESS) break;
      const QByteArray name = value.name.toUtf8();
      if (value.remove) {
        rc = registry::RegDeleteValueA(handle, name.constData());
        // Deleting a value that is not there has the wanted outcome already, so it is no error.
        if (rc == registry::ERROR_FILE_NOT_FOUND) rc = registry::ERROR_SUCCESS;
      } else {
        rc = registry::RegSetValueExA(
            handle, name.constData(), 0, value.type,
            reinterpret_cast<const registry::BYTE*>(value.data.constData()),
            registry::DWORD(value.data.size()));
      }
      if (rc == registry::ERROR_SUCCESS) ++result.applied;
    }
    if (handle) {
      // The handle is closed even after a failed value. The close has a result of its own, which
      // counts only when everything before it succeeded.
      const registry::LONG closed = registry::RegCloseKey(handle);
      if (rc == registry::ERROR_SUCCESS) rc = closed;
    }
    if (rc != registry::ERROR_SUCCESS) {
      result.error = "[" + key.path + "] could not be written: " + error_text(rc);
      return result;
    }
    result.changed = true;
  }
  result.ok = true;
  return result;
}

void TForm1::BindSettingsExport() {
  On(ExportZOLPlayerSettings1->OnClick, &TForm1::ExportZOLPlayerSettings1Click);
  On(ImportZOLPlayerSettings1->OnClick, &TForm1::ImportZOLPlayerSettings1Click);
}

void TForm1::ExportZOLPlayerSettings1Click(TObject* Sender) {
  // One handler serves the menu item and the button in the channel setup; the sender decides
  // between the whole settings branch and its Channels subkey. Form9 may still be null, hence the
  // test before its button is compared.
  const bool channels = Form9 && Sender == Form9->Button8;
  vcl::TSaveDialog dialog(this);
  dialog.FileName = channels ? "zolplayer_channels.reg" : "zolplayer_settings.reg";
  dialog.Filter = "Reg Files (*.reg)|*.reg";
  dialog.InitialDir = win::ExeDir();
  if (!dialog.Execute()) return;
  if (SaveRegBranch(registry::HKEY_CURRENT_USER, channels ? kExportedChannels : kExportedSettings,
                    dialog.FileName))
    vcl::ShowMessage("Your settings were exported succesfully.");
  else
    vcl::MessageBox("The settings could not be written to " + dialog.FileName + ".", "",
                    vcl::MB_OK | vcl::MB_ICONERROR);
}

void TForm1::ImportZOLPlayerSettings1Click(TObject* Sender) {
  // Here the sender only changes the suggested file name: what may be imported is decided key by
  // key in ImportRegFile.
  const bool channels = Form9 && Sender == Form9->Button9;
  vcl::TOpenDialog dialog(this);
  dialog.FileName = channels ? "zolplayer_channels.reg" : "zolplayer_settings.reg";
  dialog.Filter = "Text Files (*.reg)|*.reg";
  dialog.InitialDir = win::ExeDir();
  if (!dialog.Execute()) return;
  const RegImport import = ImportRegFile(dialog.FileName);
  // Shown before the outcome, because entries can be skipped in an import that succeeds as well as
  // in one that fails.
  if (import.skipped > 0)
    vcl::MessageBox(
        QStringLiteral("%1 entries were skipped: only ZOL Player's own settings and its "
                       "tuner frequencies are imported.")
            .arg(import.skipped),
        "", vcl::MB_OK | vcl::MB_ICONWARNING);
  // A failure after some keys were merged still goes on to the restart below, since the stored
  // settings no longer match those in memory.
  if (!import.ok) {
    vcl::MessageBox("The settings could not be imported: " + import.error, "",
                    vcl::MB_OK | vcl::MB_ICONERROR);
    // Nothing merged: the program goes on as it was.
    if (!import.changed) return;
  }
  vcl::ShowMessage("The application needs to be restarted.");
  // The settings in memory must not overwrite the merged ones: no orderly exit.
  EndProcess(0);
}
