#pragma once
// The eight WebDAV account slots of earlier versions, one row each, with the current slot
// checked; a tap on a row opens the slot in WebDavLoginViewController.
#include "app/LegacySlotsViewController.h"

class MultipleWebDavAccountsViewController : public LegacySlotsViewController {
    Q_OBJECT
public:
    MultipleWebDavAccountsViewController();

protected:
    ui::ViewController* makeSlotEditor(int slot) const override;
};
