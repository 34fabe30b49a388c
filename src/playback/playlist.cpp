// The playlist and the end of a stream.
#include "app/main_form.h"

void TForm1::FilterGraph1GraphComplete() {}
