// Keyboard and global hot keys.
#include "app/main_form.h"

void TForm1::RegisterHotKeys() {}
