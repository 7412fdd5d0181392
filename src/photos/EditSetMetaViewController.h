#pragma once
// The editor of a Flickr set's title and description, opened from the set's row of the browser.
// Saved or not, it returns to the browser.
#include "photos/FlickrSetForm.h"

#include <QVariantMap>

#include <memory>

class EditSetMetaViewControllerDelegate {
public:
    virtual ~EditSetMetaViewControllerDelegate() = default;
    virtual void updatePhotoSet(const QString& setId, const QString& title, const QString& description) = 0;
};

class EditSetMetaViewController : public FlickrSetForm {
    Q_OBJECT
public:
    EditSetMetaViewController();
    ~EditSetMetaViewController() override;

    // Set by the opener before the view loads: a set record of the browser's set list (its
    // "id", and the "title" and "description" elements). The delegate is not owned; one that is
    // a QObject is forgotten when it goes.
    const QVariantMap& photoSetEntry() const { return m_photoSetEntry; }
    void setPhotoSetEntry(const QVariantMap& set) { m_photoSetEntry = set; }
    EditSetMetaViewControllerDelegate* delegate() const;
    void setDelegate(EditSetMetaViewControllerDelegate* delegate);

protected:
    Start start() const override;
    void deliver(const QString& name, const QString& description) override;
    void leaveAfterSaving() override;

private:
    QVariantMap m_photoSetEntry;
    struct Delegate;
    std::unique_ptr<Delegate> m_delegate;
};
