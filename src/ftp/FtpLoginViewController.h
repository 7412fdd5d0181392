#pragma once
// The editor of one FTP account slot of earlier versions.
#include "app/LegacySlotEditorViewController.h"

class FtpLoginViewController : public LegacySlotEditorViewController {
    Q_OBJECT
public:
    FtpLoginViewController();

protected:
    QString addressPlaceholder() const override { return QStringLiteral("ftp://"); }
};
