#pragma once
// The setup dialog: music and background choice, setup song, test run, version.

#include "platform/dialogform.h"

#include <memory>

namespace Ui {
class frmSetup;
}

class frmSetup : public platform::dialogform::DialogForm {
    Q_OBJECT
public:
    // Loading the form runs its Load handler, before the window is ever shown.
    frmSetup();
    ~frmSetup() override;

private Q_SLOTS:
    void on_SMCheck_clicked();
    void on_btnClose_clicked();
    void on_btnTest_clicked();
    void on_bntVersion_clicked();

private:
    void Load();
    void StoreChoice();

    std::unique_ptr<Ui::frmSetup> ui;
};
