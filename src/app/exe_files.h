#pragma once

// The files the program reads or writes beside its executable, and where
// they go when the executable's folder cannot be written (installed under
// /usr): the data folder, $XDG_DATA_HOME/zolplayer or ~/.local/share/zolplayer.

#include <QString>
#include <optional>

// The debug log, appended to at each exit with debugging on.
inline constexpr const char* kDebugLogFile = "dev.txt";
// Left by the updater: the first line names the program that replaced this one.
inline constexpr const char* kUpdateInfoFile = "updateinfo.zol";
// A CD's start-up options: the file to play, full screen, the components installer.
inline constexpr const char* kAutorunFile = "autorun.inf";
// The components installer that autorun.inf may ask for.
inline constexpr const char* kComponentsInstaller = "zolcomp.exe";
// The interface languages.
inline constexpr const char* kLanguagePackFile = "lang.pak";
// The DVD bookmark.
inline constexpr const char* kBookmarkFile = "bookmark.bmk";

// The data folder, ending in '/'; not made by asking.
QString DataFolder();

// Where a file of the program is read: beside the executable when it is
// there, else in the data folder when it is there, else where it would be
// written.
QString ExeFileToRead(const QString& name);

// Where a file of the program is written: beside the executable when that
// folder can be written, else in the data folder (made when missing).
QString ExeFileToWrite(const QString& name);

// Tests: another data folder (empty: the environment's again), and the
// executable's folder taken as writable or not whatever its permissions.
void SetDataFolder(const QString& folder);
void SetExeDirWritable(std::optional<bool> writable);
