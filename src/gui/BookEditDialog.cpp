#include "gui/BookEditDialog.h"

#include "i18n/Translator.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace
{
// The name field's width at the window's font; a longer label widens the window instead.
constexpr int kNameWidth = 315;
// Room a title bar takes beside its title: the icon and the close box, with margins.
constexpr int kTitleBarExtras = 120;
} // namespace

BookEditDialog::BookEditDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("bookNameDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto *label = new QLabel(translateText(QStringLiteral("Address Book Name:")), this);
    label->setObjectName(QStringLiteral("bookNameLabel"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("bookNameEdit"));
    label->setBuddy(m_nameEdit);

    // OK is the default button: Enter in the name field confirms the name.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &BookEditDialog::confirmName);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label);
    layout->addWidget(m_nameEdit);
    layout->addWidget(buttons);

    setMode(false, QString());
}

void BookEditDialog::setMode(bool rename, const QString &initialName)
{
    m_rename = rename;
    setWindowTitle(
        translateText(rename ? QStringLiteral("Rename address book") : QStringLiteral("Add")));
    // A long translated title widens the window rather than being cut short in its
    // title bar.
    m_nameEdit->setMinimumWidth(
        qMax(kNameWidth, fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarExtras));
    adjustSize();
    const QScreen *screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    m_nameEdit->setText(initialName);
    m_nameEdit->selectAll();
}

QString BookEditDialog::bookName() const
{
    return m_nameEdit->text();
}

void BookEditDialog::confirmName()
{
    Q_EMIT nameConfirmed(m_nameEdit->text());
    accept();
}
