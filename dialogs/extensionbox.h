#pragma once
// The "Domain Extension" choice of the generator dialogs that append one extension to every name.

class QComboBox;
class QRect;
class QWidget;

// A drop-down of ".com", ".net" and ".org" with ".com" chosen, placed at `geometry`.
QComboBox* MakeExtensionBox(QWidget* parent, const QRect& geometry);
