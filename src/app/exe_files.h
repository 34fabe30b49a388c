#pragma once

// The files the program reads or writes beside its executable.

// The debug log, appended to at each exit with debugging on.
inline constexpr const char* kDebugLogFile = "dev.txt";
// Left by the updater: the first line names the program that replaced this one.
inline constexpr const char* kUpdateInfoFile = "updateinfo.zol";
// A CD's start-up options: the file to play, full screen, the components installer.
inline constexpr const char* kAutorunFile = "autorun.inf";
// The components installer that autorun.inf may ask for.
inline constexpr const char* kComponentsInstaller = "zolcomp.exe";
// The DVD bookmark: a compound file with one stream of the navigator's state.
inline constexpr const char* kBookmarkFile = "bookmark.bmk";
