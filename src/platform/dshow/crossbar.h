#pragma once

// The crossbar of a capture device: physical inputs routed to the video and
// audio decoder outputs.

#include <vector>

#include "platform/dshow/admission.h"

namespace dshow {

// Physical connector types of crossbar pins.
enum PhysicalConnectorType : long {
  PhysConn_Video_Tuner = 1,
  PhysConn_Video_Composite = 2,
  PhysConn_Video_SVideo = 3,
  PhysConn_Video_RGB = 4,
  PhysConn_Video_YRYBY = 5,
  PhysConn_Video_SerialDigital = 6,
  PhysConn_Video_ParallelDigital = 7,
  PhysConn_Video_SCSI = 8,
  PhysConn_Video_AUX = 9,
  PhysConn_Video_1394 = 10,
  PhysConn_Video_USB = 11,
  PhysConn_Video_VideoDecoder = 12,
  PhysConn_Video_VideoEncoder = 13,
  PhysConn_Video_SCART = 14,
  PhysConn_Video_Black = 15,
  PhysConn_Audio_Tuner = 0x1000,
  PhysConn_Audio_Line = 0x1001,
  PhysConn_Audio_Mic = 0x1002,
  PhysConn_Audio_AESDigital = 0x1003,
  PhysConn_Audio_SPDIFDigital = 0x1004,
  PhysConn_Audio_SCSI = 0x1005,
  PhysConn_Audio_AUX = 0x1006,
  PhysConn_Audio_1394 = 0x1007,
  PhysConn_Audio_USB = 0x1008,
  PhysConn_Audio_AudioDecoder = 0x1009,
};

inline constexpr bool IsAudioConnector(long physical_type) { return physical_type >= 0x1000; }

class IAMCrossbar {
 public:
  virtual ~IAMCrossbar() = default;
  virtual HRESULT get_PinCounts(long* output_count, long* input_count) = 0;
  virtual HRESULT CanRoute(long output_index, long input_index) = 0;
  virtual HRESULT Route(long output_index, long input_index) = 0;
  // -1 when nothing is routed to the output.
  virtual HRESULT get_IsRoutedTo(long output_index, long* input_index) = 0;
  virtual HRESULT get_CrossbarPinInfo(bool is_input, long index, long* related_index,
                                      long* physical_type) = 0;
};

// One pin of a crossbar: its connector and the index of its partner pin
// (the audio of a video input, the other decoder output), -1 if none.
struct CrossbarPin {
  long physical_type = 0;
  long related = -1;
};

// The routing rules every backend shares: a video output takes video inputs,
// an audio output audio inputs. The backend applies a route to its hardware
// in ApplyRoute and may add its own checks there.
class CrossbarBase : public IAMCrossbar, public TAdmission {
 public:
  CrossbarBase(std::vector<CrossbarPin> outputs, std::vector<CrossbarPin> inputs);

  HRESULT get_PinCounts(long* output_count, long* input_count) override;
  HRESULT CanRoute(long output_index, long input_index) override;
  HRESULT Route(long output_index, long input_index) override;
  HRESULT get_IsRoutedTo(long output_index, long* input_index) override;
  HRESULT get_CrossbarPinInfo(bool is_input, long index, long* related_index,
                              long* physical_type) override;

  const std::vector<CrossbarPin>& Inputs() const { return inputs_; }
  const std::vector<CrossbarPin>& Outputs() const { return outputs_; }
  // Sets the current routes without touching the hardware (initial state).
  void SetRouted(long output_index, long input_index);

 protected:
  virtual HRESULT ApplyRoute(long output_index, long input_index) = 0;

 private:
  std::vector<CrossbarPin> outputs_;
  std::vector<CrossbarPin> inputs_;
  std::vector<long> routed_;
};

}  // namespace dshow
