#include "gui/AddressDialog.h"

#include "contact/PostalAddress.h"
#include "i18n/Translator.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// The fields' width at the window's font; longer labels widen the window instead.
constexpr int kFieldWidth = 265;

// The parts in stored order, which is also the order on screen and the tab order.
struct Part {
    const char *name;
    const char *label;
};
constexpr Part kParts[AddressDialog::PartCount] = {
    {"poBox", TEXT_NOOP("Post Office Box")},    {"extendedAddress", TEXT_NOOP("Extended Address")},
    {"street", TEXT_NOOP("Street Address")},    {"city", TEXT_NOOP("City")},
    {"region", TEXT_NOOP("State or Province")}, {"postalCode", TEXT_NOOP("Postal Code")},
    {"country", TEXT_NOOP("Country Name")},
};
} // namespace

AddressDialog::AddressDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("addressDialog"));
    setWindowTitle(translateText(QStringLiteral("Address")));

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int i = 0; i < PartCount; ++i) {
        const QString name = QString::fromLatin1(kParts[i].name);
        auto *label = new QLabel(translateText(QString::fromLatin1(kParts[i].label)), this);
        label->setObjectName(name + QLatin1String("Label"));
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(name + QLatin1String("Edit"));
        m_fields[i]->setMinimumWidth(kFieldWidth);
        label->setBuddy(m_fields[i]);
        form->addRow(label, m_fields[i]);
    }

    // OK is the default button (Enter), Cancel answers Escape.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(form);
    layout->addWidget(buttons);

    adjustSize();
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

void AddressDialog::setAddressValue(const QString &value)
{
    const QStringList parts = splitAddress(value);
    for (int i = 0; i < PartCount; ++i)
        m_fields[i]->setText(i < parts.size() ? parts.at(i) : QString());
}

QString AddressDialog::addressValue() const
{
    QStringList parts;
    for (const QLineEdit *field : m_fields)
        parts.append(field->text());
    return joinAddress(parts);
}

bool AddressDialog::editAddress(QWidget *parent, QString *keptValue, const QString &typed)
{
    AddressDialog dialog(parent);
    dialog.setAddressValue(*keptValue);
    if (!typed.isEmpty()) {
        // Most addresses are a street and a town: the character starts the street.
        QLineEdit *street = dialog.m_fields[2];
        street->setText(street->text() + typed);
        street->setFocus();
        // Showing a dialog gives its focus field a tab focus, which selects all of it:
        // the next key would replace the character typed. The cursor waits after it.
        QTimer::singleShot(0, street, [street] {
            street->deselect();
            street->setCursorPosition(int(street->text().size()));
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *keptValue = dialog.addressValue();
    return true;
}
