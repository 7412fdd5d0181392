#pragma once
// How the family's details screens and folder pickers leave the navigation stack.
namespace ui {
class ViewController;
}

namespace remote {

// Takes the screen off its stack when it is on top: a delegate it has just called may already
// have taken the stack elsewhere, and then the screen leaves it there.
void closeIfOnTop(ui::ViewController& screen);

// After a folder picker's choice: back to the screen two beneath the picker (the browser, when a
// details screen opened the picker; the details screen goes too). Nothing when the picker is no
// longer on a stack.
void returnBeneathOpener(ui::ViewController& picker);

} // namespace remote
