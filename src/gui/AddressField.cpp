#include "gui/AddressField.h"

#include "contact/PostalAddress.h"
#include "gui/AddressDialog.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QKeyEvent>
#include <QToolButton>

AddressField::AddressField(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("addressField"));
    setReadOnly(true);
    // Greyed like a disabled field, yet it keeps the focus and its keys.
    QPalette greyed = palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    setPalette(greyed);

    QAction *editAction =
        addAction(QIcon(QStringLiteral(":/icons/pencil.svg")), QLineEdit::TrailingPosition);
    editAction->setToolTip(translateText(QStringLiteral("Address")));
    // Its name for a screen reader (the icon shows no text).
    editAction->setText(translateText(QStringLiteral("Edit address")));
    connect(editAction, &QAction::triggered, this, &AddressField::editAddress);
    // The pencil is one name for tests whether they look for the action or its button.
    editAction->setObjectName(QStringLiteral("addressButton"));
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (button->defaultAction() == editAction) {
            button->setObjectName(QStringLiteral("addressButton"));
            button->setAccessibleName(editAction->text());
        }
    }

    m_editor = [this](QString *value) {
        return AddressDialog::editAddress(window(), value, m_typed);
    };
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
    // Any character typed starts the address with it; Ctrl and Alt keep their shortcuts.
    const QString text = event->text();
    const bool character = text.size() == 1 && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!character && !isOpeningKey(event->key(), event->modifiers())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    m_typed = character && text != QLatin1String(" ") ? text : QString();
    editAddress();
    m_typed.clear();
}

void AddressField::editAddress()
{
    QString value = m_keptValue;
    if (!m_editor || !m_editor(&value))
        return;
    const bool changed = value != m_keptValue;
    setKeptValue(value);
    if (changed)
        Q_EMIT keptValueChanged(value);
}
