#pragma once
// The editor of one WebDAV account slot of earlier versions.
#include "app/LegacySlotEditorViewController.h"

class WebDavLoginViewController : public LegacySlotEditorViewController {
    Q_OBJECT
public:
    WebDavLoginViewController();

protected:
    QString addressPlaceholder() const override;
};
