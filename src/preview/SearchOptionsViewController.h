#pragma once
// The editor's "Search Options" screen: two option labels under the themed toolbar. It keeps
// no setting, and the editor's searches do not read it.
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class Label;
}

class SearchOptionsViewController : public ui::ViewController {
    Q_OBJECT
public:
    SearchOptionsViewController();
    ~SearchOptionsViewController() override;

    ui::Label* lbTitle() const;
    ui::Label* lbIgnoreCase() const;
    ui::Label* lbWholeWords() const;

    void done();
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
