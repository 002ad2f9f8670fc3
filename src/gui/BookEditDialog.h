#pragma once
// The small window that asks for an address book's name, when adding or renaming a book.
#include <QDialog>

class QLineEdit;

class BookEditDialog : public QDialog
{
    Q_OBJECT

public:
    // Deletes itself when closed: every add or rename opens a new, non-modal window.
    explicit BookEditDialog(QWidget *parent = nullptr);

    // Add ("Add") or rename ("Rename Address Book"): the title says what the name is
    // for; the field starts from the given name.
    void setMode(bool rename, const QString &initialName);
    bool isRenameMode() const { return m_rename; }
    QString bookName() const;

Q_SIGNALS:
    // OK was pressed; the name exactly as typed (not trimmed, possibly empty).
    // Emitted before the window closes.
    void nameConfirmed(const QString &name);

private Q_SLOTS:
    void confirmName();

private:
    bool m_rename = false;
    QLineEdit *m_nameEdit;
};
