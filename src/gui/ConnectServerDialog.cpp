/*
 * Collects a CardDAV login, tests it off the main thread and lists the address books the server
 * offers as ticked rows. testConnection checks the fields locally through account(), then hands a
 * copy of the login and a cancel flag to the BackgroundRunner; the answer returns on the main
 * thread to showCheck. Any edit to the login fields drops a list found earlier. m_checking and the
 * ticked rows decide, in updateButtons, whether OK or the test button is enabled and which one
 * Enter presses. problemText turns each SyncProblem into a sentence and adds the server's own
 * detail only for problems met away from this machine.
 */
#include "gui/ConnectServerDialog.h"

#include "gui/BackgroundRunner.h"
#include "gui/ReadableColors.h"
#include "i18n/Translator.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
// Each list row keeps the address book's URL and its server-given name under these roles, since
// the row's visible text may be the URL's path instead.
constexpr int kUrlRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1; // the server's own name, maybe empty
// Wide enough for a server address without scrolling.
constexpr int kFieldWidth = 360;
} // namespace

ConnectServerDialog::ConnectServerDialog(QWidget *parent)
    : QDialog(parent), m_runner(new BackgroundRunner(this)),
      m_cancel(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("connectServerDialog"));
    setWindowTitle(translateText(QStringLiteral("Connect to server")));

    m_urlEdit = new QLineEdit(this);
    m_urlEdit->setObjectName(QStringLiteral("serverUrlEdit"));
    m_urlEdit->setPlaceholderText(QStringLiteral("https://"));
    m_urlEdit->setMinimumWidth(kFieldWidth);
    m_userEdit = new QLineEdit(this);
    m_userEdit->setObjectName(QStringLiteral("userNameEdit"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_allowHttpCheck = new QCheckBox(
        translateText(QStringLiteral("Allow unencrypted http:// (the password travels in clear)")),
        this);
    m_allowHttpCheck->setObjectName(QStringLiteral("allowHttpCheck"));

    m_testButton = new QPushButton(translateText(QStringLiteral("Test connection")), this);
    m_testButton->setObjectName(QStringLiteral("testConnectionButton"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("connectionStatus"));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextFormat(Qt::PlainText);

    m_bookList = new QListWidget(this);
    m_bookList->setObjectName(QStringLiteral("addressBookList"));
    m_bookList->setAccessibleName(translateText(QStringLiteral("Address book")));
    m_bookList->setMinimumHeight(90);

    // "Every %s minutes" around the number, so each language places it.
    m_intervalSpin = new QSpinBox(this);
    m_intervalSpin->setObjectName(QStringLiteral("syncIntervalSpin"));
    // From 0 to 1440 minutes, one day at most, in steps of 5; the special value text makes 0 read
    // as never rather than as a number.
    m_intervalSpin->setRange(0, 24 * 60);
    m_intervalSpin->setSingleStep(5);
    m_intervalSpin->setSpecialValueText(translateText(QStringLiteral("Never")));
    const QString every = translateText(QStringLiteral("Every %s minutes"));
    // Example: "Every %s minutes" gives the prefix "Every " and the suffix " minutes", where mark
    // + 2 skips the two marker characters. A translation without %s leaves the number bare.
    const qsizetype mark = every.indexOf(QLatin1String("%s"));
    if (mark >= 0) {
        m_intervalSpin->setPrefix(every.left(mark));
        m_intervalSpin->setSuffix(every.mid(mark + 2));
    }

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("OK")));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Cancel")));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(translateText(QStringLiteral("Server address:")), m_urlEdit);
    form->addRow(translateText(QStringLiteral("User name:")), m_userEdit);
    form->addRow(translateText(QStringLiteral("Password:")), m_passwordEdit);
    form->addRow(QString(), m_allowHttpCheck);
    form->addRow(QString(), m_testButton);
    form->addRow(QString(), m_statusLabel);
    form->addRow(translateText(QStringLiteral("Address book:")), m_bookList);
    form->addRow(translateText(QStringLiteral("Sync automatically:")), m_intervalSpin);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    // Any change to the login or to the http choice goes through fieldsChanged, which drops books
    // found with the old values.
    for (QLineEdit *edit : {m_urlEdit, m_userEdit, m_passwordEdit})
        connect(edit, &QLineEdit::textChanged, this, &ConnectServerDialog::fieldsChanged);
    connect(m_allowHttpCheck, &QCheckBox::toggled, this, &ConnectServerDialog::fieldsChanged);
    connect(m_testButton, &QPushButton::clicked, this, &ConnectServerDialog::testConnection);
    // Ticking or unticking a row rechecks OK, so with no row ticked OK goes off.
    connect(m_bookList, &QListWidget::itemChanged, this, &ConnectServerDialog::updateButtons);
    // A double-click accepts only when OK could, so it never confirms during a check or with
    // nothing ticked.
    connect(m_bookList, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_buttons->button(QDialogButtonBox::Ok)->isEnabled())
            accept();
    });
    updateButtons();
}

ConnectServerDialog::~ConnectServerDialog()
{
    // The check in flight holds its own share of this flag, so setting it here stays valid after
    // the dialog is gone.
    m_cancel->store(true);
}

QVector<RemoteAddressBook> ConnectServerDialog::chosenAddressBooks() const
{
    QVector<RemoteAddressBook> chosen;
    // Rows come in list order, so the first ticked row is what addressBookUrl returns. The name
    // taken is the server's own, possibly empty, not the path shown in the row.
    for (int row = 0; row < m_bookList->count(); ++row) {
        const QListWidgetItem *item = m_bookList->item(row);
        if (item->checkState() == Qt::Checked)
            chosen.append({item->data(kUrlRole).toUrl(), item->data(kNameRole).toString()});
    }
    return chosen;
}

int ConnectServerDialog::addressBooksFound() const
{
    return m_bookList->count();
}

QUrl ConnectServerDialog::addressBookUrl() const
{
    const QVector<RemoteAddressBook> chosen = chosenAddressBooks();
    return chosen.isEmpty() ? QUrl() : chosen.constFirst().url;
}

QString ConnectServerDialog::userName() const
{
    // The user name is trimmed; the password is returned as typed, spaces included.
    return m_userEdit->text().trimmed();
}

QString ConnectServerDialog::password() const
{
    return m_passwordEdit->text();
}

bool ConnectServerDialog::allowInsecureHttp() const
{
    return m_allowHttpCheck->isChecked();
}

int ConnectServerDialog::syncIntervalMinutes() const
{
    return m_intervalSpin->value();
}

QString ConnectServerDialog::statusText() const
{
    return m_statusLabel->text();
}

QString ConnectServerDialog::problemText(const SyncError &error)
{
    QString text;
    switch (error.problem) {
    // None returns at once, so no detail is ever appended to an empty text.
    case SyncProblem::None:
        return QString();
    case SyncProblem::InvalidUrl:
        text = translateText(
            QStringLiteral("The server address is not valid: it must start with https:// and "
                           "name a host."));
        break;
    case SyncProblem::InsecureHttp:
        text = translateText(
            QStringLiteral("http:// would send the password in clear. Use https://, or allow "
                           "unencrypted http:// if you trust the network."));
        break;
    case SyncProblem::HostNotFound:
        text = translateText(QStringLiteral("The server was not found. Check the address."));
        break;
    case SyncProblem::ConnectionRefused:
        text = translateText(QStringLiteral(
            "The server refused the connection. Check the port, and that the server runs."));
        break;
    case SyncProblem::Certificate:
        text = translateText(QStringLiteral("The server's certificate is not trusted."));
        break;
    case SyncProblem::WrongCredentials:
        text = translateText(QStringLiteral("The user name or password is wrong."));
        break;
    case SyncProblem::Forbidden:
        text = translateText(
            QStringLiteral("The server does not let this user use the address book."));
        break;
    case SyncProblem::NotAnAddressBook:
        text = translateText(QStringLiteral("No CardDAV address book was found at this address."));
        break;
    case SyncProblem::Timeout:
        text = translateText(QStringLiteral("The server did not answer in time."));
        break;
    case SyncProblem::ServerError:
        text = translateText(QStringLiteral("The server gave an unexpected answer."));
        break;
    case SyncProblem::NetworkError:
        text = translateText(QStringLiteral("The network failed."));
        break;
    case SyncProblem::NotLinked:
        text = translateText(QStringLiteral("The address book is not connected to a server."));
        break;
    case SyncProblem::BookDeleted:
        text = translateText(QStringLiteral("The address book no longer exists."));
        break;
    case SyncProblem::StoreError:
        text = translateText(QStringLiteral("The address books cannot be read or written."));
        break;
    case SyncProblem::Cancelled:
        text = translateText(QStringLiteral("The sync was stopped."));
        break;
    case SyncProblem::SideEmptied:
        text = translateText(
            QStringLiteral("One side is empty since the last sync; nothing was deleted."));
        break;
    }
    // The server's or the network's own words help whoever looks after the server; the
    // problems found here on the machine need none.
    const bool local =
        error.problem == SyncProblem::InvalidUrl || error.problem == SyncProblem::InsecureHttp ||
        error.problem == SyncProblem::WrongCredentials || error.problem == SyncProblem::NotLinked ||
        error.problem == SyncProblem::BookDeleted || error.problem == SyncProblem::Cancelled;
    // Example: HostNotFound with a detail from the network gives its sentence followed by the
    // detail in brackets; WrongCredentials with the same detail gives its sentence alone.
    if (!local && !error.detail.isEmpty())
        text += QStringLiteral(" (") + error.detail + QLatin1Char(')');
    return text;
}

CardDavAccount ConnectServerDialog::account(QString *problem) const
{
    CardDavAccount account;
    const QString url = m_urlEdit->text().trimmed();
    // The fields are checked in screen order (address, user name, password), so the message names
    // the first one left empty. *problem must point somewhere, since each failure writes to it.
    if (url.isEmpty()) {
        *problem = translateText(QStringLiteral("Enter the server address."));
        return account;
    }
    if (userName().isEmpty()) {
        *problem = translateText(QStringLiteral("Enter the user name."));
        return account;
    }
    if (password().isEmpty()) {
        *problem = translateText(QStringLiteral("Enter the password."));
        return account;
    }
    // The typed text is turned into a URL and checked against the rules, with http allowed only
    // when the box is ticked; a failure's sentence comes from problemText.
    const QUrl candidate = serverUrlFromInput(url);
    const SyncError rule = checkServerUrl(candidate, allowInsecureHttp());
    if (rule.failed()) {
        *problem = problemText(rule);
        return account;
    }
    // Only a login that passed every check gets a URL, which is how the caller tells success from
    // failure.
    account.url = candidate;
    account.userName = userName();
    account.password = password();
    account.allowInsecureHttp = allowInsecureHttp();
    return account;
}

void ConnectServerDialog::testConnection()
{
    // Only one check runs at a time. A second press or call while one runs is ignored and emits no
    // checkFinished.
    if (m_checking)
        return;
    QString problem;
    CardDavAccount login = account(&problem);
    // A field problem is shown at once without any network call, and checkFinished is still
    // emitted so whoever waits on a test gets an answer.
    if (login.url.isEmpty()) {
        setStatus(problem, true);
        Q_EMIT checkFinished();
        return;
    }
    // Clearing the list first keeps OK off while the check runs.
    m_bookList->clear();
    m_checking = true;
    // Each test gets a fresh flag. The work below holds its own copy of the pointer, so the flag
    // lives as long as the work does.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    setStatus(translateText(QStringLiteral("Connecting...")), false);
    updateButtons();
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    // The login is copied into the work, which reads no widget. The second lambda gets the result,
    // clears m_checking before showCheck so that updateButtons there can enable OK, and then
    // signals the end.
    m_runner->run([login, cancel] { return checkConnection(login, cancel.get()); },
                  [this](const ConnectionCheck &check) {
                      m_checking = false;
                      showCheck(check);
                      Q_EMIT checkFinished();
                  });
}

void ConnectServerDialog::showCheck(const ConnectionCheck &check)
{
    m_bookList->clear();
    if (check.error.failed()) {
        setStatus(problemText(check.error), true);
        updateButtons();
        return;
    }
    for (const RemoteAddressBook &book : check.addressBooks) {
        // A book without a display name shows its URL path, while kNameRole keeps the empty name
        // so chosenAddressBooks reports what the server sent.
        const QString name = book.displayName.isEmpty() ? book.url.path() : book.displayName;
        auto *item = new QListWidgetItem(name, m_bookList);
        item->setData(kUrlRole, book.url);
        item->setData(kNameRole, book.displayName);
        item->setToolTip(book.url.toString());
        // Every address book of the account is kept unless the person unticks it.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    if (m_bookList->count() > 0)
        m_bookList->setCurrentRow(0);
    // The wording follows the count: a single book links to the book shown, while several each
    // become a book of their own.
    setStatus(m_bookList->count() == 1
                  ? translateText(QStringLiteral("The connection works. Press OK to connect the "
                                                 "book to this address book."))
                  : translateText(QStringLiteral("The connection works. Each address book ticked "
                                                 "becomes a book of its own. Press OK.")),
              false);
    updateButtons();
    m_bookList->setFocus();
}

void ConnectServerDialog::fieldsChanged()
{
    // Address books found with another login are not what OK would link.
    if (m_bookList->count() > 0) {
        // Only a non-empty list is cleared together with the status, so the problem text from a
        // failed test stays while the person corrects the fields.
        m_bookList->clear();
        setStatus(QString(), false);
    }
    updateButtons();
}

void ConnectServerDialog::setStatus(const QString &text, bool problem)
{
    m_statusLabel->setText(text);
    m_statusLabel->setProperty("problem", problem);
    showAsErrorText(m_statusLabel, problem);
    // Reached with Tab while it says something. A problem takes the focus and is sent as
    // an alert, so that a screen reader says it at once rather than never.
    m_statusLabel->setTextInteractionFlags(text.isEmpty() ? Qt::NoTextInteraction
                                                          : Qt::TextSelectableByMouse |
                                                                Qt::TextSelectableByKeyboard);
    m_statusLabel->setFocusPolicy(text.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    // Only a non-empty problem moves the focus; progress text such as "Connecting..." leaves the
    // focus where it was.
    if (problem && !text.isEmpty()) {
        m_statusLabel->setFocus(Qt::OtherFocusReason);
        QAccessibleEvent alert(m_statusLabel, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void ConnectServerDialog::updateButtons()
{
    // OK needs at least one ticked row and no running check; the test button is off only while a
    // check runs.
    const bool chosen = !chosenAddressBooks().isEmpty() && !m_checking;
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(chosen);
    m_testButton->setEnabled(!m_checking);
    // Enter tests the connection until there is an address book to confirm.
    ok->setDefault(chosen);
    // The two buttons swap default and auto-default together, so exactly one of them answers Enter
    // at any time.
    m_testButton->setDefault(!chosen);
    m_testButton->setAutoDefault(!chosen);
    ok->setAutoDefault(chosen);
}
