// Components pointed at a graph: which renderer gets the video, and that
// either side may go first without dangling.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dshow/asfwriter.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"

using namespace dshow;
using testsupport::WaitUntil;

namespace {

TEST(GraphComponents, TheLastAttachedRendererGetsTheVideo) {
  const QString clip = testsupport::TempClip("clip.avi", 1.0, true, false);
  ASSERT_FALSE(clip.isEmpty());

  TFilterGraph graph;
  TDSVideoWindowEx2 overlay;
  TVideoWindow vmr;
  TFilter filter;
  filter.SetMoniker({"sim", "tv0", "Simulated TV card"});
  filter.SetFilterGraph(&graph);
  overlay.SetFilterGraph(&graph);
  vmr.SetFilterGraph(&graph);
  EXPECT_EQ(graph.VideoRenderer(), &vmr);
  EXPECT_EQ(graph.Components().size(), 3u);

  graph.RenderFile(clip);
  ASSERT_TRUE(WaitUntil([&] { return !vmr.CurrentFrame().isNull(); }, 5000));
  EXPECT_TRUE(overlay.CurrentFrame().isNull());

  // Switching renderers takes effect with the next build; a detached
  // renderer shows nothing.
  vmr.SetFilterGraph(nullptr);
  EXPECT_EQ(graph.VideoRenderer(), &overlay);
  EXPECT_TRUE(vmr.CurrentFrame().isNull());
  graph.ClearGraph();
  graph.RenderFile(clip);
  ASSERT_TRUE(WaitUntil([&] { return !overlay.CurrentFrame().isNull(); }, 5000));
  EXPECT_TRUE(vmr.CurrentFrame().isNull());

  // Pointing a component at its graph again changes nothing.
  filter.SetFilterGraph(&graph);
  EXPECT_EQ(graph.Components().size(), 2u);
  EXPECT_EQ(filter.Moniker().id, "tv0");
  filter.ClearMoniker();
  EXPECT_FALSE(filter.HasMoniker());
}

TEST(GraphComponents, EitherSideCanBeDestroyedFirst) {
  const QString clip = testsupport::TempClip("clip.avi", 2.0, true, true);
  ASSERT_FALSE(clip.isEmpty());

  // A renderer destroyed while its graph plays: frames stop reaching it.
  auto graph = std::make_unique<TFilterGraph>();
  auto window = std::make_unique<TDSVideoWindowEx2>();
  window->show();
  window->SetFilterGraph(graph.get());
  graph->RenderFile(clip);
  ASSERT_TRUE(graph->Play());
  ASSERT_TRUE(WaitUntil([&] { return window->FramesReceived() > 5; }, 5000));
  window.reset();
  EXPECT_TRUE(graph->Components().empty());
  EXPECT_EQ(graph->VideoRenderer(), nullptr);
  WaitUntil([] { return false; }, 300);

  // A graph destroyed under its components leaves them detached.
  TFilter filter;
  TASFWriter writer;
  TDSTrackBar bar;
  bar.SetTimerInterval(20);
  TVideoWindow vmr;
  for (TGraphComponent* c : std::initializer_list<TGraphComponent*>{&filter, &writer, &bar, &vmr})
    c->SetFilterGraph(graph.get());
  graph.reset();
  for (TGraphComponent* c : std::initializer_list<TGraphComponent*>{&filter, &writer, &bar, &vmr})
    EXPECT_EQ(c->FilterGraph(), nullptr);
  WaitUntil([] { return false; }, 300);  // the bar's timer ticks with no graph
}

}  // namespace
