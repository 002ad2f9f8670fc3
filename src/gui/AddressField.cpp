#include "gui/AddressField.h"

#include "contact/PostalAddress.h"
#include "gui/AddressDialog.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QKeyEvent>

AddressField::AddressField(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("Edit4"));
    setReadOnly(true);
    // Greyed like a disabled field, yet it keeps the focus and its keys.
    QPalette greyed = palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    setPalette(greyed);

    ButtonEditAdr = addAction(QIcon(QStringLiteral(":/icons/pencil.svg")), QLineEdit::TrailingPosition);
    ButtonEditAdr->setObjectName(QStringLiteral("ButtonEditAdr"));
    ButtonEditAdr->setToolTip(translateText(QStringLiteral("Address")));
    connect(ButtonEditAdr, &QAction::triggered, this, &AddressField::ButtonEditAdrClick);

    m_editor = [this](QString *value) { return TFormAddress::editAddress(window(), value); };
}

void AddressField::setKeptValue(const QString &value)
{
    m_keptValue = value;
    setText(addressOneLine(value));
    // The start of an address says more than its end.
    setCursorPosition(0);
}

bool AddressField::isOpeningKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return !(modifiers & Qt::KeypadModifier); // keypad digits are other keys
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return true;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

void AddressField::keyPressEvent(QKeyEvent *event)
{
    if (!isOpeningKey(event->key(), event->modifiers())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    ButtonEditAdrClick();
}

void AddressField::ButtonEditAdrClick()
{
    QString value = m_keptValue;
    if (!m_editor || !m_editor(&value))
        return;
    const bool changed = value != m_keptValue;
    setKeptValue(value);
    if (changed)
        Q_EMIT keptValueChanged(value);
}
