#include "dialogs/frmVersion.h"

#include "ui_frmVersion.h"

namespace df = platform::dialogform;

frmVersion::frmVersion(QWidget* owner)
    : DialogForm(owner, Qt::Dialog), ui(std::make_unique<Ui::frmVersion>())
{
    ui->setupUi(this);
    // The form file holds whole points and one family; these faces are rarely installed here.
    ui->Label1->setFont(df::namedFont(QStringLiteral("Calisto MT"), QStringLiteral("Liberation Serif"), QFont::Serif,
                                     15.75, true, false));
    ui->Label4->setFont(df::namedFont(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                                     QFont::SansSerif, 8.25, false, true));
    ui->Label2->setText(ui->Label2->text().arg(QStringLiteral(ZENTROVA_VERSION)));
    placeAt(2565, 1920);
    // OK holds the focus from the moment the dialog opens, not from its first activation.
    ui->btnVersionOKbutton->setFocus();
}

frmVersion::~frmVersion() = default;

void frmVersion::on_btnVersionOKbutton_clicked()
{
    close();
}
