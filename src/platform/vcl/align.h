#pragma once

class QWidget;

namespace vcl {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Docks a child along its parent's edges, as the platform's Align does:
// top and bottom first, then left and right, then the client fills the rest;
// hidden children take no room. Children are laid out in creation order.
void SetAlign(QWidget* widget, TAlign align);
TAlign GetAlign(const QWidget* widget);
void Realign(QWidget* container);

}  // namespace vcl
