#pragma once
// Whether the program runs with the tablet layout. The window sets the idiom from its layout
// setting; screens ask DeviceIsPad() to pick their tablet forms.

enum class UserInterfaceIdiom { Unspecified, Phone, Pad };

// Process-wide; Unspecified until the window sets it.
void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
UserInterfaceIdiom userInterfaceIdiom();

bool DeviceIsPad();
