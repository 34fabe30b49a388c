#pragma once

// What the benchmarks share: the median of their runs, a wait that keeps the
// event loop turning, and a player set up as the tests set it up.

#include <QApplication>
#include <QTemporaryDir>
#include <functional>
#include <memory>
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

}  // namespace bench
