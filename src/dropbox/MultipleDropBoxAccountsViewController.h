#pragma once
// The eight Dropbox account slots of earlier versions, one row each, with the current slot
// checked; a tap on a row opens the slot in DropBoxLoginViewController.
#include "app/LegacySlotsViewController.h"

class MultipleDropBoxAccountsViewController : public LegacySlotsViewController {
    Q_OBJECT
public:
    MultipleDropBoxAccountsViewController();

protected:
    ui::ViewController* makeSlotEditor(int slot) const override;
};
