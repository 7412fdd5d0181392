#pragma once
// The program's named images, as the layers without widgets need them (a document's type
// icon, the picture a thumbnail falls back to). The screens' image helpers build on these.
#include "platform/graphics/Image.h"

#include <QString>

namespace Operations {

// The image resource of that name, null when the program has none. A name without an
// extension also finds "<name>.png"; the tablet layout always looks up "<name>.png".
graphics::Image iphoneIpadImageNamed(const QString& name);

} // namespace Operations
