#pragma once
// Extracting a whole RAR archive into the library, as both the RAR contents screen and the file
// actions screen offer it: the "Decompressing" busy alert, the extraction on a worker into the
// work folder, the import of every file on the main thread, a message for whatever failed, and
// the return to the library list.
#include <QString>

namespace ui {
class NavigationController;
}
class Attachment;
class Folder;

namespace rarextraction {

// Main thread. The new documents go into `folder` (nullptr: the root); `navigation` returns to
// its root when the job ends, whether or not anything was extracted. Messages name the archive
// as the library lists it.
void extractAllIntoLibrary(ui::NavigationController* navigation, const Attachment& archive, Folder* folder);

} // namespace rarextraction
