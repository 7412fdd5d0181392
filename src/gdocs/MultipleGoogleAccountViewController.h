#pragma once
// The eight Google account slots of earlier versions, one row each ("1. alias"), with the
// current slot checked; a tap on a row opens the slot in GoogleLoginViewController.
#include "app/LegacySlotsViewController.h"

class MultipleGoogleAccountViewController : public LegacySlotsViewController {
    Q_OBJECT
public:
    MultipleGoogleAccountViewController();

protected:
    ui::ViewController* makeSlotEditor(int slot) const override;
};
