#pragma once

// What a streaming server needs to know of a live ASF stream: where its
// header ends, its packet size and video streams, which packets begin a key
// frame; and the Windows Media HTTP streaming framing around the pieces.

#include <QByteArray>
#include <cstdint>
#include <utility>
#include <vector>

namespace net {

struct AsfHeaderInfo {
  bool valid = false;
  int size = 0;         // the header object plus the data object's first 50 bytes
  int packet_size = 0;  // fixed size of every data packet
  std::vector<int> video_streams;
};

// Parses the start of a stream; invalid when it is not an ASF header or it is
// not complete yet.
AsfHeaderInfo ParseAsfHeader(const QByteArray& data);

// Whether a data packet carries the start of a key frame of one of the video
// streams (every packet does for a stream without video). A packet that cannot
// be parsed starts nothing.
bool StartsKeyFrame(const QByteArray& packet, const std::vector<int>& video_streams);

// A packet that starts a key frame, without the video payloads before that
// frame (a viewer who starts there gets no picture it cannot decode); the
// packet keeps its size. Any other packet comes back as it is.
QByteArray FromKeyFrame(const QByteArray& packet, const std::vector<int>& video_streams);

// Where a data packet keeps its times (byte offsets and widths): the send
// time and every payload's presentation time, both in milliseconds.
struct PacketTimes {
  bool valid = false;
  int send_at = 0;
  std::vector<std::pair<int, int>> presentation;
};
PacketTimes FindTimes(const QByteArray& packet);
uint32_t SendTime(const QByteArray& packet, const PacketTimes& times);
// The packet with every time moved back by `ms` (a time below it becomes 0):
// a viewer's stream starts at its own zero, not at the broadcast's age.
QByteArray ShiftTimes(QByteArray packet, const PacketTimes& times, uint32_t ms);

// Framed chunks: "$H" for the header, "$D" for one data packet, "$E" at the end.
QByteArray FrameHeader(const QByteArray& header);
QByteArray FrameData(const QByteArray& packet, uint32_t sequence);
QByteArray FrameEnd();

}  // namespace net
