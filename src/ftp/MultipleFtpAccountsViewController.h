#pragma once
// The eight FTP account slots of earlier versions, one row each, with the current slot
// checked; a tap on a row opens the slot in FtpLoginViewController.
#include "app/LegacySlotsViewController.h"

class MultipleFtpAccountsViewController : public LegacySlotsViewController {
    Q_OBJECT
public:
    MultipleFtpAccountsViewController();

protected:
    ui::ViewController* makeSlotEditor(int slot) const override;
};
