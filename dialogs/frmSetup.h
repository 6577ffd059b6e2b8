#pragma once
// The setup dialog: music and background choice, setup song, test run, version.

#include "platform/dialogform.h"

#include "ui_frmSetup.h"

class frmSetup : public platform::dialogform::DialogForm {
    Q_OBJECT
public:
    // Loading the form runs its Load handler, before the window is ever shown.
    frmSetup();

    // The controls, for tests.
    const Ui::frmSetup& controls() const { return ui; }

private Q_SLOTS:
    void on_SMCheck_clicked();
    void on_btnClose_clicked();
    void on_btnTest_clicked();
    void on_bntVersion_clicked();

private:
    void Load();
    void StoreChoice();

    Ui::frmSetup ui;
};
