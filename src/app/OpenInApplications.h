#pragma once
// "Open In" for a file of this program: the menu lists this program first and the desktop's
// applications for the file after it; picking one of those starts it with the file, and a
// start that fails is told in an alert.
#include "platform/ui/DocumentInteractionController.h"

#include <QUrl>
#include <memory>

// A controller for `url` reporting to `delegate` (not owned; cleared by its owner).
std::unique_ptr<ui::DocumentInteractionController>
makeOpenInController(const QUrl& url, ui::DocumentInteractionControllerDelegate* delegate);
