#pragma once
// The small window that asks for an address book's name, when adding or renaming a book.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class BookEditDialog : public QDialog
{
    Q_OBJECT

public:
    // Deletes itself when closed: every add or rename opens a new, non-modal window.
    explicit BookEditDialog(QWidget *parent = nullptr);

    // Add mode ("Add") or rename mode ("Rename Address Book"), with the name to start from.
    void setMode(bool rename, const QString &initialText);
    bool isRenameMode() const { return m_rename; }
    QString bookName() const;

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *Button1;
    QPushButton *Button2;

Q_SIGNALS:
    // OK was pressed; the name exactly as typed (not trimmed, possibly empty).
    // Emitted before the window closes.
    void nameConfirmed(const QString &name);

private:
    void Button1Click();

    bool m_rename = false;
};
