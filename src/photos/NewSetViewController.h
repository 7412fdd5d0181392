#pragma once
// The form of a new Flickr set, made with the photo being viewed as its first and primary photo.
// Saved, it returns to the browser past the photo's details screen; Back returns to the details.
#include "photos/FlickrSetForm.h"

#include <memory>

class NewSetViewControllerDelegate {
public:
    virtual ~NewSetViewControllerDelegate() = default;
    virtual void createPhotoSet(const QString& photoId, const QString& title, const QString& description) = 0;
};

class NewSetViewController : public FlickrSetForm {
    Q_OBJECT
public:
    NewSetViewController();
    ~NewSetViewController() override;

    // Set by the opener before the view loads. The delegate is not owned; one that is a QObject
    // is forgotten when it goes.
    const QString& photoIdString() const { return m_photoIdString; }
    void setPhotoIdString(const QString& photoId) { m_photoIdString = photoId; }
    NewSetViewControllerDelegate* delegate() const;
    void setDelegate(NewSetViewControllerDelegate* delegate);

protected:
    Start start() const override;
    void deliver(const QString& name, const QString& description) override;
    void leaveAfterSaving() override;

private:
    QString m_photoIdString;
    struct Delegate;
    std::unique_ptr<Delegate> m_delegate;
};
