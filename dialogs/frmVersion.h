#pragma once
// The version dialog: title, version, what is new, release date and OK.

#include "platform/dialogform.h"

#include <memory>

namespace Ui {
class frmVersion;
}

class frmVersion : public platform::dialogform::DialogForm {
    Q_OBJECT
public:
    // owner: the window it belongs to (no task-bar button of its own).
    explicit frmVersion(QWidget* owner);
    ~frmVersion() override;

private Q_SLOTS:
    void on_btnVersionOKbutton_clicked();

private:
    std::unique_ptr<Ui::frmVersion> ui;
};
