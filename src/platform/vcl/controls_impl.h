/*
 * Gives controls their popup menu: a context-menu event opens the control's own menu, or goes to
 * the Qt class if none is set.
 */
#pragma once

#include <QContextMenuEvent>

#include "platform/vcl/menus.h"

namespace vcl {

template <class W>
void TControlT<W>::SetPopupMenu(TPopupMenu* menu) {
  popup_ = menu;
}

template <class W>
void TControlT<W>::contextMenuEvent(QContextMenuEvent* event) {
  if (popup_) {
    popup_->Popup(event->globalPos());
    event->accept();
    return;
  }
  W::contextMenuEvent(event);
}

}  // namespace vcl
