#pragma once
// Makes a copy of one document under a name the user types. Done or Return makes the copy and
// goes back to the library list; Back writes nothing.
#include "library/NameFieldViewController.h"

#include <memory>

class Attachment;

class DuplicateViewController : public NameFieldViewController {
    Q_OBJECT
public:
    DuplicateViewController();
    ~DuplicateViewController() override;

    // Held by its id, not owned: a document deleted meanwhile reads as none, and the screen then
    // copies nothing.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);

    ui::TextField* mtfName() const { return nameField(); }
    ui::BarButtonItemRef doneButton() const { return doneItem(); }

    void done(QObject* sender = nullptr) override;
    void cancel(QObject* sender = nullptr) override;
    // The copy, saved; false with an alert that says why when it could not be made (a name that
    // is empty or a path is refused).
    bool duplicateAttachment(const QString& name);

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override {}

private:
    struct Private;
    std::unique_ptr<Private> d;
};
