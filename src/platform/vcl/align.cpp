/*
 * Keeps docked children placed along their container's edges. SetAlign stores the alignment as a
 * dynamic property and puts one shared event filter on the child and its parent; from then on
 * resizes, shows and hides lead back to Realign, which does the placing. A child resized by that
 * layout lays out its own docked children in turn.
 */
#include "platform/vcl/align.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vcl {
namespace {

constexpr const char* kAlignProperty = "vclAlign";

class AlignWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    // A resize concerns the widget as a container; show and hide concern it as a child whose strip
    // the parent must give or take back.
    switch (event->type()) {
      case QEvent::Resize:
        Realign(w);
        break;
      case QEvent::Show:
      case QEvent::Hide:
        if (w->parentWidget() && GetAlign(w) != alNone) Realign(w->parentWidget());
        break;
      default:
        break;
    }
    return false;
  }
};

AlignWatcher* watcher() {
  static auto* instance = new AlignWatcher();
  return instance;
}

void watch(QWidget* w) {
  if (w->property("vclWatched").toBool()) return;
  w->setProperty("vclWatched", true);
  w->installEventFilter(watcher());
}

}  // namespace

void SetAlign(QWidget* widget, TAlign align) {
  widget->setProperty(kAlignProperty, static_cast<int>(align));
  watch(widget);
  if (QWidget* parent = widget->parentWidget()) {
    watch(parent);
    Realign(parent);
  }
}

TAlign GetAlign(const QWidget* widget) {
  QVariant v = widget->property(kAlignProperty);
  return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

void Realign(QWidget* container) {
  QRect r = container->contentsRect();
  QList<QWidget*> kids;
  for (QObject* o : container->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Unlike isVisible, isHidden does not rule out children merely because their window is not
    // shown yet.
    if (w && !w->isWindow() && !w->isHidden() && GetAlign(w) != alNone) kids << w;
  }
  // r is the space still free and shrinks with each strip. In a 200x100 container, a top child 20
  // high and a bottom child 10 high get y 0 and 90 and leave a height of 70. QRect::bottom is top
  // + height - 1, hence the + 1: 99 - 10 + 1 = 90.
  auto pass = [&](TAlign which) {
    for (QWidget* w : kids) {
      if (GetAlign(w) != which) continue;
      switch (which) {
        case alTop: {
          int h = w->height();
          w->setGeometry(r.left(), r.top(), r.width(), h);
          r.setTop(r.top() + h);
          break;
        }
        case alBottom: {
          int h = w->height();
          w->setGeometry(r.left(), r.bottom() - h + 1, r.width(), h);
          r.setBottom(r.bottom() - h);
          break;
        }
        case alLeft: {
          int wd = w->width();
          w->setGeometry(r.left(), r.top(), wd, r.height());
          r.setLeft(r.left() + wd);
          break;
        }
        case alRight: {
          int wd = w->width();
          w->setGeometry(r.right() - wd + 1, r.top(), wd, r.height());
          r.setRight(r.right() - wd);
          break;
        }
        case alClient:
          // r is not reduced here, so several client children share the same rectangle.
          w->setGeometry(r);
          break;
        case alNone:
          break;
      }
    }
  };
  pass(alTop);
  pass(alBottom);
  pass(alLeft);
  pass(alRight);
  pass(alClient);
}

}  // namespace vcl
