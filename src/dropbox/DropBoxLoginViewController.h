#pragma once
// The editor of one Dropbox account slot of earlier versions: alias, e-mail, password and the
// folder the account starts in.
#include "app/LegacySlotEditorViewController.h"

class DropBoxLoginViewController : public LegacySlotEditorViewController {
    Q_OBJECT
public:
    DropBoxLoginViewController();

protected:
    QString addressPlaceholder() const override { return QStringLiteral("/"); }
};
