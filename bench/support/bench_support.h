#pragma once

// What the benchmarks share: the median of their runs, a wait that keeps the
// event loop turning, and a player set up as the tests set it up.

#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The middle value; -1 when there is none.
double Median(std::vector<double> values);

// Processes events until done() holds or ms have passed; false on time-out.
// Sleeps briefly between turns so the wait itself costs little CPU.
bool WaitFor(const std::function<bool()>& done, int ms);

// Makes a registry folder and an executable folder in dir and points the
// player at them (children started later inherit the choice), with sound to a
// null sink and the simulated devices listed. False when dir is unusable.
bool UseSandbox(const QTemporaryDir& dir);

// Starts GStreamer and Qt for the player in the sandbox's executable folder,
// with the test backends and no real process end.
std::unique_ptr<QApplication> StartPlayerRuntime(int& argc, char** argv);

// Chooses the simulated TV card and microphone from the main window's
// device menus, as a user does; false when either is not listed.
bool ChooseSimulatedDevices();

// CPU seconds, user and system, of a resource use; those of this process.
double CpuSeconds(const rusage& usage);
double SelfCpu();

// A child process run to its end: its CPU seconds, its output, why it failed.
struct ChildRun {
  bool ok = false;
  double cpu_s = -1;  // the whole child process
  std::string out;
  std::string note;
};

// Starts argv with its standard output kept and its errors discarded; with
// interrupt_after > 0 sends SIGINT then (gst-launch -e ends the stream and
// finishes the file). Killed when it is still running grace_ms later.
ChildRun RunChild(const std::vector<std::string>& argv, double interrupt_after, int grace_ms);

// The number after "key " in a child's report; -1 when it is not there.
double ValueAfter(const std::string& text, const std::string& key);

}  // namespace bench
