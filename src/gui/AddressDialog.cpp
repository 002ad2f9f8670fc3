#include "gui/AddressDialog.h"

#include "contact/PostalAddress.h"
#include "gui/FitLabelFont.h"
#include "i18n/Translator.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TFormAddress::TFormAddress(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FormAddress"));
    setWindowTitle(translateText(QStringLiteral("Address")));
    setFixedSize(385, 256);

    static const char *const captions[PartCount] = {
        TEXT_NOOP("Post Office Box"), TEXT_NOOP("Extended Address"), TEXT_NOOP("Street Address"),
        TEXT_NOOP("City"),            TEXT_NOOP("State or Province"), TEXT_NOOP("Postal Code"),
        TEXT_NOOP("Country Name"),
    };
    // Fields are created top down, which is also the tab order.
    for (int i = 0; i < PartCount; ++i) {
        const int top = 8 + 32 * i;
        Labels[i] = new QLabel(translateText(QString::fromLatin1(captions[i])), this);
        Labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        Labels[i]->setGeometry(8, top, 100, 24);
        // Long captions (and longer translations) shrink rather than lose their end.
        FitLabelFont(Labels[i]);
        Fields[i] = new QLineEdit(this);
        Fields[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        Fields[i]->setGeometry(112, top, 265, 24);
        Labels[i]->setBuddy(Fields[i]);
    }

    Button1 = new QPushButton(translateText(QStringLiteral("OK")), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(112, 224, 130, 25);
    Button2 = new QPushButton(translateText(QStringLiteral("Cancel")), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(247, 224, 130, 25);
    // No default button: Enter in a field does not close the window.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

void TFormAddress::setAddressValue(const QString &value)
{
    const QStringList parts = splitAddress(value);
    for (int i = 0; i < PartCount; ++i)
        Fields[i]->setText(i < parts.size() ? parts.at(i) : QString());
}

QString TFormAddress::addressValue() const
{
    QStringList parts;
    for (const QLineEdit *field : Fields)
        parts.append(field->text());
    return joinAddress(parts);
}

bool TFormAddress::editAddress(QWidget *parent, QString *keptValue)
{
    TFormAddress dialog(parent);
    dialog.setAddressValue(*keptValue);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *keptValue = dialog.addressValue();
    return true;
}
