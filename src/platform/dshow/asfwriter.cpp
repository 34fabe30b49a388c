#include "platform/dshow/asfwriter.h"

namespace dshow {

TASFWriter::~TASFWriter() { SetFilterGraph(nullptr); }

}  // namespace dshow
