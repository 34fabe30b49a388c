/*
 * Keeps a crossbar's pin tables and current routes and checks each call before a backend's
 * hardware is touched. Interface calls pass Admit first, so a refusal wins over argument errors.
 * Route then asks CanRoute, hands the change to ApplyRoute and notes it in routed_, which
 * get_IsRoutedTo reads back.
 */
#include "platform/dshow/crossbar.h"

#include <utility>

namespace dshow {

// routed_ takes its size from outputs_, already filled because it is declared earlier; the
// parameter has been moved from by then.
CrossbarBase::CrossbarBase(std::vector<CrossbarPin> outputs, std::vector<CrossbarPin> inputs)
    : outputs_(std::move(outputs)), inputs_(std::move(inputs)), routed_(outputs_.size(), -1) {}

HRESULT CrossbarBase::get_PinCounts(long* output_count, long* input_count) {
  if (const HRESULT hr = Admit({"get_PinCounts"}); FAILED(hr)) return hr;
  if (!output_count || !input_count) return E_POINTER;
  *output_count = static_cast<long>(outputs_.size());
  *input_count = static_cast<long>(inputs_.size());
  return S_OK;
}

HRESULT CrossbarBase::CanRoute(long output_index, long input_index) {
  if (const HRESULT hr = Admit({"CanRoute"}); FAILED(hr)) return hr;
  if (output_index < 0 || output_index >= static_cast<long>(outputs_.size()) || input_index < 0 ||
      input_index >= static_cast<long>(inputs_.size()))
    return E_INVALIDARG;
  const bool audio_out = IsAudioConnector(outputs_[output_index].physical_type);
  const bool audio_in = IsAudioConnector(inputs_[input_index].physical_type);
  // S_FALSE passes SUCCEEDED, so callers must compare with S_OK to learn that a route is possible.
  return audio_out == audio_in ? S_OK : S_FALSE;
}

HRESULT CrossbarBase::Route(long output_index, long input_index) {
  if (const HRESULT hr = Admit({"Route", CallArguments({output_index, input_index})}); FAILED(hr))
    return hr;
  // CanRoute passes Admit under its own name, so refusing "CanRoute" makes Route return E_FAIL
  // too.
  const HRESULT can = CanRoute(output_index, input_index);
  if (can == E_INVALIDARG) return E_INVALIDARG;
  if (can != S_OK) return E_FAIL;
  const HRESULT hr = ApplyRoute(output_index, input_index);
  // Noted only after the backend accepts, so a failed change leaves the old route reported.
  if (SUCCEEDED(hr)) routed_[output_index] = input_index;
  return hr;
}

HRESULT CrossbarBase::get_IsRoutedTo(long output_index, long* input_index) {
  if (const HRESULT hr = Admit({"get_IsRoutedTo"}); FAILED(hr)) return hr;
  if (!input_index) return E_POINTER;
  if (output_index < 0 || output_index >= static_cast<long>(outputs_.size())) return E_INVALIDARG;
  *input_index = routed_[output_index];
  return S_OK;
}

HRESULT CrossbarBase::get_CrossbarPinInfo(bool is_input, long index, long* related_index,
                                          long* physical_type) {
  if (const HRESULT hr = Admit({"get_CrossbarPinInfo"}); FAILED(hr)) return hr;
  if (!related_index || !physical_type) return E_POINTER;
  const auto& pins = is_input ? inputs_ : outputs_;
  if (index < 0 || index >= static_cast<long>(pins.size())) return E_INVALIDARG;
  *related_index = pins[index].related;
  *physical_type = pins[index].physical_type;
  return S_OK;
}

// The input index is stored unchecked, so -1 can mark an output as unrouted.
void CrossbarBase::SetRouted(long output_index, long input_index) {
  if (output_index >= 0 && output_index < static_cast<long>(routed_.size()))
    routed_[output_index] = input_index;
}

}  // namespace dshow
