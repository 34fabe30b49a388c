/*
 * Builds the GStreamer pipeline for a capture graph and adjusts its volume afterwards.
 * make_capture_pipeline places the writer and the recording multiplexer first, then the sources,
 * then one chain per branch, since GStreamer can link elements only once they share a bin. A
 * single ok flag runs through the steps: after it turns false, the loops go on just to drop the
 * elements they would have used, and the caller gets an empty pointer.
 */
#include "platform/dshow/pipeline_capture.h"

#include <gst/base/gstbasesink.h>

#include <array>

#include "platform/dshow/gst_util.h"

namespace dshow {
namespace {

struct TransformEntry {
  TFilterKind kind;
  const char* factory;
};

constexpr std::array kTransforms{
    TransformEntry{fkDeinterlace, "deinterlace"},
};

GstElement* make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

// Encoders hold frames back (look-ahead) while the other stream goes on, so
// the multiplexer's inputs may wait a few seconds for each other.
GstElement* mux_queue() {
  // The time limit is the one that counts, since 0 switches the buffer and byte limits off.
  GstElement* q = make("queue");
  if (q)
    g_object_set(q, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(10 * GST_SECOND), nullptr);
  return q;
}

// Without a format the filter has no caps set and lets any audio through. 8 bits select U8, any
// other count S16LE.
GstElement* audio_format_filter(const std::optional<TAudioFormat>& format) {
  GstElement* filter = make("capsfilter");
  if (!filter || !format) return filter;
  GstCapsPtr caps(gst_caps_new_simple(
      "audio/x-raw", "format", G_TYPE_STRING, format->bits == 8 ? "U8" : "S16LE", "rate",
      G_TYPE_INT, format->rate, "channels", G_TYPE_INT, format->channels, nullptr));
  g_object_set(filter, "caps", caps.get(), nullptr);
  return filter;
}

// Adds the chain and links its end to the multiplexer's new pad.
bool add_file_chain(GstBin* bin, GstElement* mux, const std::vector<GstElement*>& chain) {
  return !chain.empty() && AddChain(bin, chain) && gst_element_link(chain.back(), mux);
}

// How long a recording may fall behind the device (a busy encoder) before
// its oldest frames are dropped.
constexpr guint64 kRecordingLagNs = 2 * GST_SECOND;

// The queue a branch of a shared source starts with: frames beyond it are
// dropped, oldest first, so the tee never waits for this branch.
GstElement* branch_queue(bool to_file) {
  GstElement* q = make("queue");
  if (!q) return q;
  g_object_set(q, "leaky", 2, nullptr);
  if (to_file)
    g_object_set(q, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", kRecordingLagNs,
                 nullptr);
  return q;
}

// The picture scaled to the branch's size, as the device's own scaler would
// give that pin: stretched, without borders.
void add_scaling(std::vector<GstElement*>& chain, const std::optional<SIZE>& size) {
  if (!size) return;
  GstElement* scale = make("videoscale");
  if (scale) g_object_set(scale, "add-borders", FALSE, nullptr);
  GstElement* filter = make("capsfilter");
  if (filter) {
    GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, int(size->cx), "height",
                                        G_TYPE_INT, int(size->cy), nullptr));
    g_object_set(filter, "caps", caps.get(), nullptr);
  }
  chain.insert(chain.end(), {scale, filter});
}

// A live picture is shown as it comes: waiting for the clock would add the
// source's latency (a frame) to every channel change.
void show_as_it_comes(GstElement* sink) {
  if (!sink) return;
  if (!GST_IS_BIN(sink)) {
    if (GST_IS_BASE_SINK(sink)) g_object_set(sink, "sync", FALSE, nullptr);
    return;
  }
  // A sink may be a bin around the real one, so the setting is passed down to the sinks inside it,
  // through nested bins too.
  GstIterator* it = gst_bin_iterate_sinks(GST_BIN(sink));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    show_as_it_comes(GST_ELEMENT(g_value_get_object(&item)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

void drop_branch(CaptureBranch& b) {
  drop_floating(b.sink);
  drop_floating(b.encoder);
  // The branch is passed by reference, so clearing the pointers keeps later code from using a
  // dropped element.
  b.sink = b.encoder = nullptr;
}

}  // namespace

const char* transform_factory(TFilterKind kind) {
  for (const auto& t : kTransforms)
    if (t.kind == kind) return t.factory;
  return nullptr;
}

// Looks the element up in the registry without creating one; a kind that has no table entry is
// unavailable.
bool transform_available(TFilterKind kind) {
  const char* factory = transform_factory(kind);
  if (!factory) return false;
  GstObjectPtr<GstElementFactory> found(gst_element_factory_find(factory));
  return found != nullptr;
}

GstElementPtr make_capture_pipeline(std::vector<GstElement*> sources,
                                    std::vector<CaptureBranch> branches, double volume,
                                    const QString& file, HRESULT* failure, GstElement* writer) {
  GstElementPtr pipeline = adopt_floating(gst_pipeline_new("capture-graph"));
  bool ok = pipeline != nullptr;
  // The test of ok comes first, so a missing pipeline is never handed to gst_bin_add.
  if (writer && (!ok || !gst_bin_add(GST_BIN(pipeline.get()), writer))) {
    drop_floating(writer);
    ok = false;
  }
  GstElement* mux = nullptr;
  if (ok && !file.isEmpty()) {
    mux = gst_element_factory_make("avimux", kRecordingMux);
    GstElement* sink = gst_element_factory_make("filesink", kRecordingSink);
    if (sink) g_object_set(sink, "location", file.toLocal8Bit().constData(), nullptr);
    ok = AddChain(GST_BIN(pipeline.get()), {mux, sink});
  }

  // Every source once; where several branches read it, through a tee.
  std::vector<int> readers(sources.size(), 0);
  // Two branches on source 0 make readers[0] 2 and lead to a tee. An index past the end clears ok,
  // which also keeps the branch loop from indexing heads and readers with it.
  for (const CaptureBranch& b : branches) {
    if (b.source < sources.size())
      ++readers[b.source];
    else
      ok = false;
  }
  std::vector<GstElement*> heads(sources.size(), nullptr);
  for (size_t i = 0; i < sources.size(); ++i) {
    // A source nobody reads stays out of the pipeline, where its unlinked pad would stop the
    // stream with an error.
    if (!ok || readers[i] == 0) {
      drop_floating(sources[i]);
      continue;
    }
    if (readers[i] == 1) {
      ok = AddChain(GST_BIN(pipeline.get()), {sources[i]});
      heads[i] = sources[i];
      continue;
    }
    GstElement* tee = make("tee");
    ok = AddChain(GST_BIN(pipeline.get()), {sources[i], tee});
    heads[i] = tee;
  }

  for (CaptureBranch& b : branches) {
    if (!ok) {
      drop_branch(b);
      continue;
    }
    GstBin* bin = GST_BIN(pipeline.get());
    GstElement* head = heads[b.source];
    const bool shared = readers[b.source] > 1;
    // Links the chain after the branch's source; an empty chain is the
    // source itself.
    auto add_branch = [&](std::vector<GstElement*> chain) {
      if (chain.empty()) return true;
      return AddChain(bin, chain) && gst_element_link(head, chain.front());
    };
    std::vector<GstElement*> chain;
    // After a tee each branch needs its own queue, and with it a thread, or one branch would hold
    // up the others.
    if (shared) chain.push_back(branch_queue(b.to_file));
    if (b.to_writer) {
      drop_branch(b);
      if (b.video && b.size) {
        chain.push_back(make("videoconvert"));
        add_scaling(chain, b.size);
      }
      const char* pad = b.video ? "video" : "audio";
      // A writer without a pad for this kind of stream gives null here, as does having no writer;
      // the stream then runs into a fakesink that keeps the source going.
      GstPadPtr input(writer ? gst_element_get_static_pad(writer, pad) : nullptr);
      if (input) {
        // add_branch takes the chain by value, so chain.back() still gives the last element to
        // link to the writer.
        ok = add_branch(chain) &&
             gst_element_link_pads(chain.empty() ? head : chain.back(), nullptr, writer, pad);
      } else {
        GstElement* discard = make("fakesink");
        // With async off the pipeline does not wait for this sink to preroll.
        if (discard) g_object_set(discard, "sync", FALSE, "async", FALSE, nullptr);
        chain.push_back(discard);
        ok = add_branch(chain);
      }
      continue;
    }
    if (b.to_file) {
      drop_floating(b.sink);
      if (!mux) {
        drop_floating(b.encoder);
        for (GstElement* e : chain) drop_floating(e);
        ok = false;
        continue;
      }
      // A shared source already has its branch queue; a lone one gets a queue here so that
      // encoding runs outside the source's thread.
      if (!shared) chain.push_back(make("queue"));
      if (b.video) {
        chain.push_back(make("videoconvert"));
        add_scaling(chain, b.size);
      } else {
        chain.insert(chain.end(), {make("audioconvert"), make("audioresample"),
                                   audio_format_filter(b.audio_format)});
      }
      // Without an encoder the raw stream goes to the multiplexer.
      if (b.encoder) chain.push_back(b.encoder);
      chain.push_back(mux_queue());
      ok = add_file_chain(bin, mux, chain) && gst_element_link(head, chain.front());
      continue;
    }
    if (!b.video) {
      GstElement* level = make("volume");
      if (level) g_object_set(level, "volume", volume, nullptr);
      chain.insert(chain.end(), {make("audioconvert"), make("audioresample"), level, b.sink});
    } else {
      chain.push_back(make("videoconvert"));
      if (const char* factory = transform_factory(b.transform))
        chain.insert(chain.end(), {make(factory), make("videoconvert")});
      add_scaling(chain, b.size);
      show_as_it_comes(b.sink);
      chain.push_back(b.sink);
    }
    ok = add_branch(chain);
  }
  // A writer alone is enough for a graph, but no branches and no writer leave nothing to run.
  // Returning here releases the pipeline and what was added to it.
  if (!ok || (branches.empty() && !writer)) {
    if (failure) *failure = VFW_E_CANNOT_RENDER;
    return {};
  }
  if (failure) *failure = S_OK;
  return pipeline;
}

void set_capture_volume(GstElement* pipeline, double volume) {
  if (!pipeline || !GST_IS_BIN(pipeline)) return;
  // The search covers nested bins and goes by factory name, so it finds the volume element of
  // every sound branch that plays. Recording chains are built without such an element and keep
  // their level.
  GstIterator* it = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), "volume");
  if (!it) return;
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    g_object_set(g_value_get_object(&item), "volume", volume, nullptr);
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

}  // namespace dshow
