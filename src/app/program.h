#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The program's entry: the application object, the forms in their fixed
// order, the start-up actions, the message loop.

// The command line as the program sees it; argument 0 is the program.
void SetProgramArguments(const QStringList& arguments);
QString ProgramArgument(int index);

// Creates every form in order and runs the start-up actions. An error in a
// creation handler is shown and creation goes on with the next form.
// `before_start` runs once every form exists, just before the start-up actions.
void CreateForms(const std::function<void()>& before_start = {});

// Destroys the forms again (tests; the program ends through its exit path).
void DestroyForms();

// The order the forms were created in, by instance name.
QStringList CreatedForms();

// Ends the process at once. Tests replace it to see that the exit path ended.
void EndProcess(int code);
void SetEndProcessHook(std::function<void(int)> hook);
// One step that the next EndProcess runs first, once the exit path has saved
// everything (the power-off); an empty step clears it.
void BeforeEndProcess(std::function<void()> step);

int RunProgram(int argc, char** argv);
