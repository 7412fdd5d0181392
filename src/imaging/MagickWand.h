#pragma once
// The image library (MagickWand 6): opened once for the process under the program's own policy,
// one wand per operation, and the pixel round trip every operation of the editor makes.
//
// Only this header names the library's wand, and only as an opaque type, so that the code that
// calls the operations needs none of the library's headers or flags. The code that passes a
// middle to `roundTrip` includes <wand/MagickWand.h> itself (link td_magickwand).
#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

typedef struct _MagickWand MagickWand; // as the library declares it

namespace imaging {

// Opens the library once for the process: writes the program's policy into a private folder
// (mode 0700, removed at exit), points MAGICK_CONFIGURE_PATH at it, starts the library and has
// it closed at exit. Later calls do nothing. Call it before any thread starts (it sets an
// environment variable); every operation calls it too.
void openImageLibrary();

// Why an operation failed. `method` names the operation, `description` is the library's own
// account of the failure (for the console); `message()` is what the user is told.
struct ImageError {
    enum class Kind {
        OperationFailed, // a wand call of an operation failed
        NotAPicture,     // the data is no picture of the kinds the editor reads
        TooLarge,        // over the limits of the image library's policy
        Unreadable,      // the file could not be read at all
        Unwritable,      // the picture could not be written (its format refused, or the file)
    };
    QString method;
    QString description;
    Kind kind = Kind::OperationFailed;

    QString message() const;
};

// One wand of the library, destroyed with the handle.
class MagickWandHandle {
public:
    MagickWandHandle();
    ~MagickWandHandle();
    MagickWandHandle(MagickWandHandle&& other) noexcept;
    MagickWandHandle& operator=(MagickWandHandle&& other) noexcept;
    MagickWandHandle(const MagickWandHandle&) = delete;
    MagickWandHandle& operator=(const MagickWandHandle&) = delete;

    MagickWand* get() const { return m_wand; }

    // The wand's failure: writes the one console line (the method and the library's
    // description) and gives the error. The kind follows the library's severity: over a
    // resource limit is TooLarge.
    ImageError failure(const char* method) const;

private:
    MagickWand* m_wand = nullptr;
};

// The error to give for a picture of width x height pixels that is over the policy's limits
// (width, height, area), the console line written; none when it is within them. The library
// itself does not always fail cleanly there (making a picture over them can abort the process),
// so whatever hands it a size checks that size first.
std::optional<ImageError> checkLimits(quint64 width, quint64 height, const char* method);

// The first half of the round trip: a wand holding the image's pixels as the editor's standard
// bitmap (A, R, G, B, premultiplied, one byte a sample), taken from the picture's own rows.
std::expected<MagickWandHandle, ImageError> constituteWand(const QImage& image, const char* method);

// The second half: the wand's current image back as a premultiplied ARGB32 picture.
std::expected<QImage, ImageError> exportWand(const MagickWandHandle& wand, const char* method);

// The whole round trip: constitute, `middle` (its wand calls; false when one failed, the wand
// then holding the library's exception), export. On any failure the wand is destroyed and the
// error returned; the input is never changed.
using WandMiddle = std::function<bool(MagickWand*)>;
std::expected<QImage, ImageError> roundTrip(const QImage& image, const char* method, const WandMiddle& middle);

} // namespace imaging
