#pragma once
// The editor's writers through the image library: one picture in a format the platform's own
// encoders do not cover, and every page of a multi-page TIFF as a file of its own. Safe on a
// worker thread. Only the five formats of the library's policy (JPEG, PNG, GIF, TIFF, BMP) are
// written; anything else is an error.
#include "imaging/MagickWand.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <expected>

namespace imaging {

// The wand's current picture encoded by the library in `format` at `quality` (0 to 100), the
// bytes of a file of that format. The operations that hand on a file's bytes share it.
std::expected<QByteArray, ImageError> encodeWand(const MagickWandHandle& wand, const char* format, unsigned quality,
                                                 const char* method);

// Writes the picture to exactly `path` (replacing a file there) in the format named like a file
// extension ("gif", "tif", "tiff", "bmp", "jpeg", ...) at `quality` 0 to 100, its fraction
// dropped. Nothing in the path is read as an instruction to the library. The file holds straight
// (not premultiplied) colours, and no alpha channel where the picture is opaque. On failure
// nothing is left at `path` that this call wrote.
std::expected<void, ImageError> writeImage(const QImage& image, const QString& path, const QString& format, double quality);

// Every page of the TIFF file at `sourcePath`, read as TIFF whatever it holds, written into
// `workFolder` (an existing folder of the caller's own) as page-0.<ext>, page-1.<ext>, ... in
// the format of `ext` at `quality`; their paths in page order. A single page is page-0.<ext>.
// Where any page cannot be read or written, the files written are removed and the error given.
// The source is only read.
std::expected<QStringList, ImageError> writeTiffPages(const QString& sourcePath, const QString& workFolder,
                                                      const QString& ext, double quality);

// The pages of a TIFF or the frames of a GIF at `path` (known by its content), so that a save
// in place, which keeps one, can be refused; 1 for any other file; 0 for a TIFF or GIF that
// cannot be read, and for a file that cannot be opened or is empty.
int pageCount(const QString& path);

} // namespace imaging
