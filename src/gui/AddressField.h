#pragma once
// The details panel's address line: read-only, showing the one-line form of a kept
// seven-part value, edited only through the address window.
#include <QLineEdit>

#include <functional>

class QAction;

class AddressField : public QLineEdit
{
    Q_OBJECT

public:
    // Replaces the kept value on OK and returns true; false leaves it as it was.
    using Editor = std::function<bool(QString *keptValue)>;

    explicit AddressField(QWidget *parent = nullptr);

    QString keptValue() const { return m_keptValue; }
    // Loads a value without announcing a change (loading a contact is not an edit).
    void setKeptValue(const QString &value);

    // Tests put a scripted editor here instead of the modal window.
    void setEditor(Editor editor) { m_editor = std::move(editor); }

    // The keys that open the address window instead of reaching the field.
    static bool isOpeningKey(int key, Qt::KeyboardModifiers modifiers);
    // While the window is open: the character typed to open it, which goes into its
    // street field; empty when it was opened otherwise.
    QString typedText() const { return m_typed; }

public Q_SLOTS:
    // The pencil button and the opening keys: edits the kept value in the address window.
    void editAddress();

Q_SIGNALS:
    // The address window replaced the kept value with a different one.
    void keptValueChanged(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_keptValue;
    QString m_typed;
    Editor m_editor;
};
