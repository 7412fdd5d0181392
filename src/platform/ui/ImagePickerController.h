#pragma once
// The picker of photos and videos: the camera (a viewfinder with a shutter, and record and stop
// for videos) or the photo library with the user's own files. It hands what was picked to its
// delegate, which dismisses it.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

namespace ui {

class ImagePickerController;

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The media types of a pick.
inline const QString kUTTypeImage = QStringLiteral("public.image");
inline const QString kUTTypeMovie = QStringLiteral("public.movie");

// What a pick hands over: a photo's full-size image, upright, or a movie file on this machine.
struct ImagePickerInfo {
    QString mediaType;
    QImage originalImage;
    QUrl mediaURL;
};

// Not owned: whoever sets it clears it before it goes.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerInfo&) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    using SourceType = ImagePickerControllerSourceType;

    // A new picker, made by the factory tests install, else a plain one.
    static ImagePickerController* create();
    using Factory = std::function<ImagePickerController*()>;
    static void setFactoryForTesting(Factory factory);

    // The camera is there when the machine has a video input; the library always is.
    static bool isSourceTypeAvailable(SourceType source);
    using Availability = std::function<bool(SourceType)>;
    static void setSourceTypeAvailabilityForTesting(Availability availability);
    // Photos and movies from every source that is there; nothing from one that is not.
    static QStringList availableMediaTypesForSourceType(SourceType source);

    ImagePickerController();
    ~ImagePickerController() override;

    SourceType sourceType() const;
    void setSourceType(SourceType source);
    // Only items of these types are offered; photos alone unless set.
    QStringList mediaTypes() const;
    void setMediaTypes(const QStringList& types);
    bool allowsEditing() const;
    void setAllowsEditing(bool allows);
    ImagePickerControllerDelegate* delegate() const;
    void setDelegate(ImagePickerControllerDelegate* delegate);

    // The library's items, listed once the photo library has been read.
    TableView* tableView() const;
    bool isLibraryRead() const;
    // What choosing a file in the file dialog does: a photo or a movie by its content; false
    // when it is neither or cannot be read.
    bool pickFile(const QString& path);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int tableViewNumberOfRowsInSection(TableView&, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView&, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override { return 60; }

protected:
    // Tell the delegate; without one the picker takes itself away.
    void finishPicking(const ImagePickerInfo& info);
    void cancelPicking();

private:
    struct Private;
    std::unique_ptr<Private> d;
    void loadLibraryView(View* view);
    void loadCameraView(View* view);
    void readLibrary();
    void libraryReadEnded();
    void openFileDialog();
};

} // namespace ui
