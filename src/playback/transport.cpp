// Transport controls.
#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"

void TForm1::SoundLevelChange(TObject*) { FilterGraph1->SetVolume(SoundLevel->Position()); }

// Releasing and retaking the graph comes with the transport commands.
void TForm1::togglecaptureClick(TObject*) {}
