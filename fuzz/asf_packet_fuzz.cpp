// One data packet of a live ASF stream as the stream server reads it to
// find key frames and to cut a late joiner's first packet. The input: a
// count of video streams and their numbers, then the packet.

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "platform/net/asf_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t streams = std::min<size_t>(data[0] & 3, size - 1);
  std::vector<int> video(data + 1, data + 1 + streams);
  for (int& v : video) v &= 0x7F;
  const QByteArray packet = zolfuzz::Bytes(data + 1 + streams, size - 1 - streams);

  const bool key = net::StartsKeyFrame(packet, video);
  const QByteArray cut = net::FromKeyFrame(packet, video);
  FUZZ_CHECK(cut.size() == packet.size(), packet);
  if (!key) FUZZ_CHECK(cut == packet, packet);
  // What a late joiner starts with still starts its key frame.
  if (key) FUZZ_CHECK(net::StartsKeyFrame(cut, video), packet);
  (void)net::FrameData(packet, 7);
  return 0;
}
