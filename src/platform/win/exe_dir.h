#pragma once

#include <QString>

namespace win {

// The folder of the running executable, ending in '/'. Files the program keeps
// "beside the executable" live here. Tests point it at a folder of their own.
QString ExeDir();
void SetExeDir(const QString& folder);

}  // namespace win
