#pragma once
// The small window that asks for an address book's name, when adding or renaming a book.
#include <QDialog>

class QLineEdit;

class BookNameDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Add, Rename };

    // Deletes itself when closed: every add or rename opens a new, non-modal window.
    explicit BookNameDialog(QWidget *parent = nullptr);

    // The title says what the name is for; the field starts from the given name.
    void setMode(Mode mode, const QString &initialName);
    Mode mode() const { return m_mode; }
    QString bookName() const;

Q_SIGNALS:
    // OK was pressed; the name exactly as typed (not trimmed, possibly empty).
    // Emitted before the window closes.
    void nameConfirmed(const QString &name);

private Q_SLOTS:
    void confirmName();

private:
    Mode m_mode = Mode::Add;
    QLineEdit *m_nameEdit;
};
