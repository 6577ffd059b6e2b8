#include "dialogs/frmSetup.h"

#include "common/Settings.h"
#include "common/Songs.h"
#include "dialogs/frmVersion.h"
#include "platform/process.h"
#include "show/Show.h"

#include "ui_frmSetup.h"

namespace {

// A check box reads 0 unchecked and 1 checked.
int value(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        break;
    }
    return 2;
}

} // namespace

frmSetup::frmSetup()
    : DialogForm(nullptr, Qt::Window), ui(std::make_unique<Ui::frmSetup>())
{
    ui->setupUi(this);
    placeAt(2430, 1590);
    // The first stop of the tab order holds the focus from the start.
    ui->lOption->setFocus();
    Load();
}

frmSetup::~frmSetup() = default;

void frmSetup::Load()
{
    SongFile = "ZV5.mid";
    if (value(ui->SMCheck) == 1)
        PlaySong();
    else
        CloseSong();

    switch (ReadIni()) {
    case 1:
        ui->lOption->setChecked(true);
        ui->BGCheck->setChecked(false);
        break;
    case 2:
        ui->lOption->setChecked(true);
        ui->BGCheck->setChecked(true);
        break;
    case 3:
        ui->kOption->setChecked(true);
        ui->BGCheck->setChecked(false);
        break;
    case 4:
        ui->kOption->setChecked(true);
        ui->BGCheck->setChecked(true);
        break;
    default:
        // Anything else keeps the layout's choice: music on, background on.
        break;
    }
}

void frmSetup::on_SMCheck_clicked()
{
    // Runs after the box has toggled, so it reads the new state.
    SongFile = "ZV5.mid";
    if (value(ui->SMCheck) == 1)
        PlaySong();
    else
        CloseSong();
}

void frmSetup::StoreChoice()
{
    CloseSong();
    // Each test reads the controls afresh; exactly one of them holds.
    if (ui->lOption->isChecked() && value(ui->BGCheck) == 0)
        WriteIni(1);
    if (ui->lOption->isChecked() && value(ui->BGCheck) == 1)
        WriteIni(2);
    if (ui->kOption->isChecked() && value(ui->BGCheck) == 0)
        WriteIni(3);
    if (ui->kOption->isChecked() && value(ui->BGCheck) == 1)
        WriteIni(4);
}

void frmSetup::on_btnClose_clicked()
{
    StoreChoice();
    platform::process::endNow();
}

void frmSetup::on_btnTest_clicked()
{
    StoreChoice();
    // The show reads the code just stored; the setup song stays closed afterwards.
    ShowSaverModally();
}

void frmSetup::on_bntVersion_clicked()
{
    frmVersion version(this);
    version.exec();
}
