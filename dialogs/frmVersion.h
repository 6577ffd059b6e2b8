#pragma once
// The version dialog: title, version, what is new, release date and OK.

#include "platform/dialogform.h"

#include "ui_frmVersion.h"

class frmVersion : public platform::dialogform::DialogForm {
    Q_OBJECT
public:
    // owner: the window it belongs to (no task-bar button of its own).
    explicit frmVersion(QWidget* owner);

    const Ui::frmVersion& controls() const { return ui; }

private Q_SLOTS:
    void on_btnVersionOKbutton_clicked();

private:
    Ui::frmVersion ui;
};
