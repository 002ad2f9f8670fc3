#pragma once
// "Connect to Server…": the server address, user name and password of a CardDAV
// account, a connection test that runs off the main thread and says plainly what is
// wrong, and the address books found there, ticked, to choose those to keep copies of.
#include "sync/CardDavConnection.h"

#include <QDialog>
#include <QUrl>
#include <atomic>
#include <memory>

class BackgroundRunner;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class ConnectServerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConnectServerDialog(QWidget *parent = nullptr);
    // A check still running is told to stop; its answer is dropped.
    ~ConnectServerDialog() override;

    // What OK confirmed: the address books ticked (all of the account's by default),
    // the login and the sync interval.
    QVector<RemoteAddressBook> chosenAddressBooks() const;
    // The first of them.
    QUrl addressBookUrl() const;
    // How many address books the account has: with one, it is the book shown that
    // becomes its copy; with several, each ticked gets a book of its own.
    int addressBooksFound() const;
    QString userName() const;
    QString password() const;
    bool allowInsecureHttp() const;
    // Minutes between automatic syncs while the window is open; 0 for none.
    int syncIntervalMinutes() const;

    bool isChecking() const { return m_checking; }
    QString statusText() const;

    // The window's texts for a failed check or sync.
    static QString problemText(const SyncError &error);

public Q_SLOTS:
    // Checks the fields, then logs in and lists the address books off the main thread.
    void testConnection();

Q_SIGNALS:
    // A test has reported (its text is in statusText).
    void checkFinished();

private:
    void fieldsChanged();
    void showCheck(const ConnectionCheck &check);
    void setStatus(const QString &text, bool problem);
    void updateButtons();
    // The account the fields describe, or an empty URL with *problem set.
    CardDavAccount account(QString *problem) const;

    QLineEdit *m_urlEdit;
    QLineEdit *m_userEdit;
    QLineEdit *m_passwordEdit;
    QCheckBox *m_allowHttpCheck;
    QPushButton *m_testButton;
    QLabel *m_statusLabel;
    QListWidget *m_bookList;
    QSpinBox *m_intervalSpin;
    QDialogButtonBox *m_buttons;
    BackgroundRunner *m_runner;
    // Shared with the check in flight, which may outlive a closed dialog for a moment.
    std::shared_ptr<std::atomic_bool> m_cancel;
    bool m_checking = false;
};
