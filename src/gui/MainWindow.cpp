/*
 * Main window that ties together the contact list panel, the details panel driven by
 * ContactEditor, the menus, the undo history and the store commands, around one database file in
 * the data folder. Construction picks the prompt, restart and URL-opening hooks (from the options
 * or built here), sets up the folder, settings and language, builds and connects the widgets, then
 * defers loadBooks so the window can appear first. Nearly every command first asks the editor
 * whether unsaved edits may be left (maySwitchAway) and refuses while a store command runs
 * (refuseWhileBusy). After undo, merge, trash or delete, the books and list are reloaded and the
 * panel's contact is shown again or cleared.
 */
#include "gui/MainWindow.h"

#include "browse/NameCollation.h"
#include "gui/BackgroundRunner.h"
#include "gui/BookSelector.h"
#include "gui/BusyCursor.h"
#include "gui/ContactEditor.h"
#include "gui/ContactListPanel.h"
#include "gui/CsvColumnsDialog.h"
#include "gui/DetailsPanel.h"
#include "gui/HelpWindow.h"
#include "gui/LanguageDialog.h"
#include "gui/MainMenu.h"
#include "gui/MergeDuplicatesDialog.h"
#include "gui/ReadableColors.h"
#include "gui/SearchEdit.h"
#include "gui/StoreCommands.h"
#include "gui/SyncController.h"
#include "gui/ToolkitTranslation.h"
#include "gui/TrashDialog.h"
#include "gui/UndoHistory.h"
#include "gui/UrlOpener.h"
#include "gui/UserPrompts.h"
#include "gui/WindowTexts.h"
#include "i18n/Translator.h"
#include "platform/AppInfo.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace
{
// How long the browser's opener may take to say it showed the help page before the
// page shows in a window of ours instead.
constexpr int kOpenerAnswerMs = 4000;
} // namespace

// Each hook given in options (prompts, restart, openUrl) is used as it is; a missing one gets the
// default built here.
MainWindow::MainWindow(const StartupOptions &options, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    // Given prompts are not owned; m_ownPrompts holds only the default one, which lives as long as
    // the window.
    if (options.prompts) {
        m_prompts = options.prompts;
    } else {
        m_ownPrompts = std::make_unique<QtPrompts>(this);
        m_prompts = m_ownPrompts.get();
    }
    m_restart = options.restart;
    if (!m_restart) {
        m_restart = [](const QString &dataFolder, QString *error) {
            // The new instance starts straight from here, with its arguments as a list; it
            // waits for this one to end before it opens the data.
            if (!startNewInstance(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--data"), dataFolder}, error))
                return false;
            // Quit is queued, so this function still returns true to its caller before the event
            // loop ends.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return true;
        };
    }
    m_openUrl = options.openUrl;
    if (!m_openUrl) {
        m_openUrl = [this](const QUrl &url, const std::function<void()> &failed) {
            // xdg-open may be there with nothing to open the page with, or wait for a
            // browser that never comes; only its exit status says it worked.
            const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
            if (opener.isEmpty()) {
                if (!QDesktopServices::openUrl(url))
                    failed();
                return;
            }
            openUrlWith(opener, url, kOpenerAnswerMs, this, failed);
        };
    }
    m_filesToOpen = options.filesToOpen;
    // The runner must exist before setUp, because buildUi hands it to StoreCommands and the list
    // panel.
    m_runner = new BackgroundRunner(this);
    setUp(options);
    // The books are read 10 ms later, after the constructor returns; files passed on start wait in
    // m_filesToOpen until then.
    QTimer::singleShot(10, this, &MainWindow::loadBooks);
}

MainWindow::~MainWindow()
{
    // Work still running must not outlive the window it reports to.
    m_runner->waitForDone();
}

void MainWindow::setUp(const StartupOptions &options)
{
    // The search box's placeholder and the empty list's text in a grey that can be read.
    QApplication::setPalette(withReadablePlaceholders(QApplication::palette()));
    // The mark shows while the details panel holds changes not yet saved.
    setWindowTitle(productName() + QStringLiteral("[*]"));
    setWindowIcon(QIcon(QStringLiteral(":/pennacard.svg")));
    setAcceptDrops(true);
    // An empty option falls back to executableDir().
    m_executableDir = options.executableDir.isEmpty() ? executableDir() : options.executableDir;

    m_dataFolder =
        options.dataFolder.isEmpty() ? chooseDataFolder(m_executableDir) : options.dataFolder;
    // A trailing slash is added so later names join into paths: "/home/u/data" becomes
    // "/home/u/data/settings.ini".
    if (!m_dataFolder.endsWith(QLatin1Char('/')))
        m_dataFolder += QLatin1Char('/');
    // The folder is created before the settings file and database are opened inside it.
    QDir().mkpath(m_dataFolder);
    m_settings = Settings(m_dataFolder + QLatin1String("settings.ini"));
    m_settings.load();

    if (options.loadLanguage) {
        Translator::instance().loadLanguage(
            m_settings.value(QStringLiteral("LanguageFile")),
            findShippedPath(m_executableDir, QStringLiteral("Languages")), uiLanguageId());
    }
    // The toolkit's texts and the list's sorting follow the language the translator ended up with,
    // also when loading was skipped.
    installToolkitTranslation(Translator::instance().languageName());
    // The list sorts in the language the window is shown in.
    setListLocale(languageLocale(Translator::instance().languageName()));
    // Only a null separator means "use the system's"; an empty one given in options is kept.
    m_listSeparator =
        options.listSeparator.isNull() ? systemListSeparator() : options.listSeparator;
    // The database path is set before buildUi, because StoreCommands and ContactListPanel take it
    // there. The later steps need the widgets buildUi makes, captions need the menus, and the
    // stored window state is applied last so it overrides the default size.
    m_databasePath = m_dataFolder + QLatin1String("books.db");
    buildUi();
    buildMenus();
    connectGroups();
    connectExchange();
    connectSync(options.passwords);
    translateCaptions();
    restoreWindowState();

    // A failure here shows at the first load, where the store says what is wrong.
    QString error;
    if (!ContactStore::createFromTemplate(
            m_databasePath, findShippedPath(m_executableDir, QStringLiteral("empty.db")), &error))
        qWarning("books.db: %s", qPrintable(error));
    // The store gets the path whether or not the template copy worked.
    m_store.setDatabasePath(m_databasePath);
}

void MainWindow::buildUi()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_progressBar = new QProgressBar(central);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setFixedHeight(17);
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    // The commands share the runner and the progress bar. Each finished step goes into the
    // history, and an undo or redo there reloads the window.
    m_commands = new StoreCommands(m_databasePath, m_runner, m_progressBar, this);
    connect(m_commands, &StoreCommands::contactsDeleted, this, &MainWindow::contactsDeleted);
    connect(m_commands, &StoreCommands::mergePlanned, this, &MainWindow::showMergePlan);
    connect(m_commands, &StoreCommands::contactsMerged, this, &MainWindow::contactsMerged);
    m_history = new UndoHistory(m_commands, m_prompts, this);
    connect(m_commands, &StoreCommands::stepDone, m_history, &UndoHistory::record);
    connect(m_history, &UndoHistory::storeChanged, this, &MainWindow::reloadAfterStoreChange);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setHandleWidth(5);
    m_splitter->setChildrenCollapsible(false);

    // Any stored Sort value other than "LastName", including a missing one, means FullName.
    const SortOrder order = m_settings.value(QStringLiteral("Sort")) == QLatin1String("LastName")
                                ? SortOrder::LastName
                                : SortOrder::FullName;
    m_listPanel = new ContactListPanel(&m_store, m_commands, m_prompts, m_databasePath, m_runner,
                                       order, m_splitter);
    m_bookSelector = m_listPanel->bookSelector();
    m_contactList = m_listPanel->listView();
    m_newContactButton = m_listPanel->newContactButton();
    m_details = new DetailsPanel(m_prompts, m_splitter);
    m_splitter->addWidget(m_listPanel);
    m_splitter->addWidget(m_details);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The list gets 283 pixels and the details 718 - 283 - 5 = 430, with the 5-pixel handle set
    // above; together they make the 718-pixel design width.
    m_splitter->setSizes({283, 718 - 283 - 5});
    outer->addWidget(m_splitter, 1);

    outer->addWidget(m_progressBar);
    setCentralWidget(central);

    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->setSizeGripEnabled(true);

    connect(m_splitter, &QSplitter::splitterMoved, m_listPanel,
            &ContactListPanel::keepHeaderAligned);
    connect(m_bookSelector, &BookSelector::currentBookChanged, this, &MainWindow::bookChanged);
    connect(m_listPanel, &ContactListPanel::reloadRequested, this, &MainWindow::loadContacts);
    connect(m_listPanel, &ContactListPanel::loaded, this, &MainWindow::contactsLoadedFromStore);
    m_editor = new ContactEditor(&m_store, m_commands, m_prompts, m_details, this);
    // Unsaved edits are asked about before anything replaces them; Cancel leaves the
    // panel, and the list's selection goes back to the contact the panel shows.
    connect(m_editor, &ContactEditor::modifiedChanged, this, &QWidget::setWindowModified);
    // chooseContact returns false when the user cancels the unsaved-edits question; the list then
    // reselects the contact the panel still shows.
    connect(m_listPanel, &ContactListPanel::contactChosen, this, [this](qint64 contactNo) {
        if (!m_editor->chooseContact(contactNo))
            m_listPanel->selectContact(m_editor->contactNo());
    });
    // Leaving a book, undoing and redoing all ask the editor first, so unsaved edits are never
    // replaced without the question.
    m_bookSelector->setMayLeaveBook([this] { return m_editor->maySwitchAway(); });
    connect(m_newContactButton, &QPushButton::clicked, m_editor, &ContactEditor::startNew);
    connect(m_editor, &ContactEditor::newStarted, m_listPanel, &ContactListPanel::clearSelection);
    connect(m_details->saveButton(), &QPushButton::clicked, m_editor, &ContactEditor::save);
    connect(m_editor, &ContactEditor::saved, this, &MainWindow::loadContacts);
    connect(m_details->deleteButton(), &QPushButton::clicked, m_editor,
            &ContactEditor::deleteShown);
    connect(m_editor, &ContactEditor::stepDone, m_history, &UndoHistory::record);
    m_history->setMayChange([this] { return m_editor->maySwitchAway(); });

    // Tab: the book row, the search box, the list, then the contact's fields as they are
    // shown, Save and Delete, and New last.
    QList<QWidget *> chain{m_bookSelector->findChild<QComboBox *>()};
    // The chain runs: the book drop-down, its tool buttons, the group drop-down, the search box,
    // the list and the first name field.
    for (QToolButton *button : m_bookSelector->findChildren<QToolButton *>())
        chain.append(button);
    chain.append(m_listPanel->groupCombo());
    chain += {m_listPanel->searchEdit(), m_contactList, m_details->edit(InfoType::FirstName)};
    for (qsizetype i = 1; i < chain.size(); ++i) {
        // A null entry breaks the chain at that point: both links touching it are skipped, so the
        // widgets on either side are not joined.
        if (chain.at(i - 1) && chain.at(i))
            QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    }
    QWidget::setTabOrder(m_details->deleteButton(), m_newContactButton);

    const QSize client(718, 541);
    // The menu bar's height is added so the area below it is 718 by 541.
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QAction *MainWindow::action(const QString &objectName) const
{
    return m_menu->action(objectName);
}

void MainWindow::translateCaptions()
{
    m_menu->retranslate();
    m_history->retranslate();
    m_listPanel->retranslate();
    m_details->retranslate();
}

// Returns true when the caller must stop; each caller returns at once on true, so at most one
// store command is queued.
bool MainWindow::refuseWhileBusy()
{
    // Store commands run one at a time; a second one asked for meanwhile is refused.
    if (!m_commands->isBusy())
        return false;
    m_prompts->beep();
    return true;
}

qint64 MainWindow::activeBookId() const
{
    return m_editor->bookId();
}

qint64 MainWindow::activeContactNo() const
{
    return m_editor->contactNo();
}

bool MainWindow::importRunning() const
{
    return m_exchange->isImporting();
}

void MainWindow::setStatusText(const QString &text)
{
    m_statusText->setText(text);
}

QString MainWindow::statusTextValue() const
{
    return m_statusText->text();
}

void MainWindow::writeSetting(const QString &key, const QString &value)
{
    // A failed write only shows the store's last error; the value is not retried.
    if (!m_settings.setValue(key, value))
        m_prompts->showError(translateText(QStringLiteral("The settings could not be saved: %s"),
                                           m_settings.lastError()));
}

// ---- books ----------------------------------------------------------------------

void MainWindow::loadBooks()
{
    BusyCursor busy;
    // On failure the method returns before m_booksLoaded is set, so files handed over stay queued
    // in m_filesToOpen.
    if (!m_store.checkSchema()) {
        const QString reason = m_databasePath + QStringLiteral("\n\n") + m_store.lastError();
        m_prompts->showError(
            translateText(QStringLiteral("The address books cannot be opened: %s"), reason));
        return;
    }
    m_bookSelector->loadBooks(-1);
    // BookNo is a position in the drop-down, not a book id, and defaults to 0. A position past the
    // end, such as 5 with three books, leaves the selector's own choice; a negative one clears the
    // selection.
    const int bookIndex = m_settings.value(QStringLiteral("BookNo"), QStringLiteral("0")).toInt();
    if (bookIndex < m_bookSelector->count())
        m_bookSelector->selectIndex(bookIndex < 0 ? -1 : bookIndex);
    setActiveBook(m_bookSelector->currentBookId());
    loadContacts();
    m_booksLoaded = true;
    if (!m_filesToOpen.isEmpty()) {
        // The queue is emptied before the deferred openFiles runs, so it is handed over once.
        // Files that arrive after this point are imported directly, since m_booksLoaded is now
        // true.
        const QStringList files = std::exchange(m_filesToOpen, {});
        QTimer::singleShot(0, this, [this, files] { openFiles(files); });
    }
}

void MainWindow::openFiles(const QStringList &files)
{
    // Even an empty file list restores and raises the window.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (files.isEmpty())
        return;
    // Files handed over before the books are read wait for them.
    if (!m_booksLoaded) {
        m_filesToOpen += files;
        return;
    }
    if (mayStartImport())
        m_exchange->importVCardFiles(files);
}

// The editor, list, import target and sync all get the same book id; sync also gets the book's
// name.
void MainWindow::setActiveBook(qint64 bookId)
{
    m_editor->setBook(bookId);
    m_listPanel->setBook(bookId);
    m_exchange->setTargetBook(bookId);
    m_sync->setBook(bookId, m_bookSelector->currentBookName());
}

void MainWindow::bookChanged()
{
    // With no book selected, the question and setActiveBook are skipped, but the position (-1) is
    // still stored and the list reloaded.
    if (m_bookSelector->currentIndex() >= 0) {
        // The panel's contact belongs to the book left: asked about, then emptied. On
        // Cancel the drop-down goes back (unless that book is gone).
        const qint64 chosen = m_bookSelector->currentBookId();
        const qint64 shown = m_editor->bookId();
        // selectBook returns false when the book shown is gone; the switch to the chosen book then
        // goes ahead despite the Cancel.
        if (chosen != shown && !m_editor->maySwitchAway() && m_bookSelector->selectBook(shown))
            return;
        setActiveBook(chosen);
    }
    writeSetting(QStringLiteral("BookNo"), QString::number(m_bookSelector->currentIndex()));
    loadContacts();
}

// ---- the list -------------------------------------------------------------------

void MainWindow::loadContacts()
{
    // contactsLoadedFromStore compares the status with this text, so the count replaces it only if
    // nothing else changed the status during the load.
    setStatusText(translateText(QStringLiteral("Loading...")));
    m_listPanel->load();
}

void MainWindow::contactsLoadedFromStore(bool ok)
{
    if (ok && statusTextValue() == translateText(QStringLiteral("Loading...")))
        showContactCount();
    // contactsLoaded is emitted after a failed load too.
    Q_EMIT contactsLoaded();
}

void MainWindow::showContactCount()
{
    setStatusText(translateText(QStringLiteral("Number of Contacts: %s"),
                                formatCount(m_contactList->model()->rowCount())));
}

void MainWindow::applySort(SortOrder order)
{
    // When the panel refuses the order, nothing is checked, stored or reloaded.
    if (!m_listPanel->setSortOrder(order))
        return;
    m_menu->setSortOrder(order);
    writeSetting(QStringLiteral("Sort"), order == SortOrder::LastName ? QStringLiteral("LastName")
                                                                      : QStringLiteral("FullName"));
    loadContacts();
}

void MainWindow::setVCardVersion(const QString &version)
{
    m_menu->setVCardVersion(version);
    writeSetting(QStringLiteral("vCardVersion"), version);
}

void MainWindow::selectAll()
{
    m_listPanel->selectAll();
    // The status shows the number of rows in the list, which after Select All is also the number
    // selected.
    showContactCount();
}

void MainWindow::contactsDeleted(bool deleted, const QString &error)
{
    if (!deleted) {
        // The flag is cleared on failure, so a later delete from the panel does not send the focus
        // to the list.
        m_deletingFromList = false;
        m_prompts->showError(
            translateText(QStringLiteral("The contacts could not be deleted: %s"), error));
        return;
    }
    m_listPanel->forgetLastLetter();
    loadContacts();
    // New empties the panel, which may still show a contact that was just deleted.
    m_newContactButton->click();
    // New puts the focus in the first field; a delete from the list leaves it on the list.
    if (std::exchange(m_deletingFromList, false))
        m_contactList->setFocus(Qt::OtherFocusReason);
}

void MainWindow::deleteSelectedContacts()
{
    // The checks run in order: nothing selected returns silently, a busy store beeps, then the
    // editor asks about unsaved edits, then the user confirms with No as the default.
    if (m_listPanel->selectedCount() == 0 || refuseWhileBusy() || !m_editor->maySwitchAway())
        return;
    if (!m_prompts->confirm(deleteContactsQuestion(m_listPanel->selectedNames()), QMessageBox::No))
        return;
    const QVector<qint64> ids = m_listPanel->selectedContactNos();
    // This is the undo step's caption. One id gives "Delete “Name”", and three give "Delete 3
    // Contacts".
    const QString stepText =
        ids.size() == 1
            ? translateText(QStringLiteral("Delete “%s”"), m_listPanel->selectedNames().value(0))
            : translateText(QStringLiteral("Delete %s Contacts"), formatCount(ids.size()));
    // Set before the command starts; contactsDeleted reads and clears it when the result arrives.
    m_deletingFromList = true;
    m_commands->deleteContacts(m_editor->bookId(), ids, stepText);
}

// ---- merging, undo and the trash --------------------------------------------------

void MainWindow::mergeDuplicates()
{
    // The plan is built from the contacts the list holds now; its result arrives in showMergePlan.
    if (!refuseWhileBusy() && m_editor->maySwitchAway())
        m_commands->planDuplicateMerge(m_editor->bookId(), m_listPanel->contacts());
}

void MainWindow::mergeSelected()
{
    // Into the first selected in the list's order: the one the panel shows.
    QVector<qint64> ids = m_listPanel->selectedContactNos();
    std::reverse(ids.begin(), ids.end());
    if (ids.size() < 2) {
        m_prompts->beep();
        return;
    }
    if (!refuseWhileBusy())
        m_commands->planSelectionMerge(m_editor->bookId(), ids,
                                       m_listPanel->selectedNames().value(0));
}

void MainWindow::showMergePlan(qint64 bookId, const QVector<MergeGroup> &groups, bool selection,
                               bool ok, const QString &error)
{
    if (!ok) {
        m_prompts->showError(
            translateText(QStringLiteral("The contacts could not be merged: %s"), error));
        return;
    }
    if (groups.isEmpty()) {
        m_prompts->showInformation(translateText(QStringLiteral("No duplicate items found!")),
                                   translateText(QStringLiteral("Information")));
        return;
    }
    auto *dialog = new MergeDuplicatesDialog(groups, selection, this);
    // The dialog is not modal, so busy state and unsaved edits are checked again when it is
    // accepted. The groups were captured as they were when the plan arrived.
    connect(dialog, &QDialog::accepted, this, [this, bookId, groups, selection] {
        if (refuseWhileBusy() || !m_editor->maySwitchAway())
            return;
        const QString stepText =
            selection ? translateText(QStringLiteral("Merge into “%s”"), groups.constFirst().name)
                      : translateText(QStringLiteral("Merge Duplicates"));
        m_commands->mergeContacts(bookId, groups, stepText);
    });
    dialog->open();
}

void MainWindow::contactsMerged(bool merged, const QString &error)
{
    if (!merged)
        m_prompts->showError(
            translateText(QStringLiteral("The contacts could not be merged: %s"), error));
    // The reload runs after a failed merge as well as a successful one.
    reloadAfterStoreChange();
}

void MainWindow::showTrash()
{
    auto *dialog = new TrashDialog(m_commands, m_prompts, this);
    connect(dialog, &TrashDialog::storeChanged, this, &MainWindow::reloadAfterStoreChange);
    // Restoring from the trash asks about unsaved edits first.
    dialog->setMayRestore([this] { return m_editor->maySwitchAway(); });
    // What the history would bring back from the trash is gone for good.
    connect(dialog, &TrashDialog::trashEmptied, m_history, &UndoHistory::clear);
    dialog->open();
}

void MainWindow::recordImport(const ImportCounts &counts)
{
    // An undo step is recorded only when contacts were stored with per-book counts, or some were
    // updated. An import that stored and updated nothing leaves the history as it was.
    if ((counts.stored > 0 && !counts.storedByBook.isEmpty()) || !counts.updatedByBook.isEmpty())
        m_history->record(importStep(counts.stored + counts.updated, counts.storedByBook,
                                     counts.updatedByBook, counts.updatedBeforeByBook));
}

void MainWindow::reloadAfterStoreChange()
{
    // The current book is read before the selector reloads. If that book is gone, the selector
    // lands elsewhere, bookChanged switches to it and New empties the panel.
    const qint64 book = m_editor->bookId();
    // A book may have come back or gone.
    m_bookSelector->loadBooks(book);
    if (m_bookSelector->currentBookId() != book) {
        bookChanged();
        m_newContactButton->click();
        return;
    }
    m_listPanel->forgetLastLetter();
    loadContacts();
    const qint64 shown = m_editor->contactNo();
    // Changes typed meanwhile stay; the questions before undo, merge and restore
    // leave none behind.
    if (shown <= 0 || m_editor->isModified())
        return;
    // A contact that went to the trash leaves the panel.
    if (m_store.contactValues(book, shown) == ContactValues())
        m_newContactButton->click();
    else
        m_editor->showContact(shown);
}

// ---- import and export ----------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Any URLs are accepted on entry; only the drop sorts out the vCard files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList files = ImportExportController::vCardFilesIn(event->mimeData()->urls());
    event->acceptProposedAction();
    // A drop runs an import even when it held no vCard file, as the list rebuild shows.
    QTimer::singleShot(0, this, [this, files] {
        if (mayStartImport())
            m_exchange->importVCardFiles(files);
    });
}

bool MainWindow::mayStartImport()
{
    // An import already running refuses the new one itself, without a question first.
    return m_exchange->isImporting() || m_editor->maySwitchAway();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A Cancel on the unsaved-edits question keeps the window open, and the window state is saved
    // only when it does close.
    if (m_editor->maySwitchAway()) {
        saveWindowState();
        event->accept();
    } else {
        event->ignore();
    }
}

QString MainWindow::windowStatePath() const
{
    return m_dataFolder + QLatin1String("window-state.ini");
}

void MainWindow::restoreWindowState()
{
    // QSettings would open a FIFO of that name and wait for a writer before the window shows.
    if (!isRegularFileOrAbsent(windowStatePath()))
        return;
    // If the path exists but is not a regular file, both restore and save skip it.
    const QSettings state(windowStatePath(), QSettings::IniFormat);
    const QByteArray geometry = state.value(QStringLiteral("Window/geometry")).toByteArray();
    // Without a stored state (or with one this Qt cannot read) the window keeps its
    // design size, centred.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray splitter = state.value(QStringLiteral("Window/splitter")).toByteArray();
    if (!splitter.isEmpty())
        m_splitter->restoreState(splitter);
}

void MainWindow::saveWindowState() const
{
    // settings.ini keeps its four keys; the window's own state goes to a file of its own.
    if (!isRegularFileOrAbsent(windowStatePath()))
        return;
    QSettings state(windowStatePath(), QSettings::IniFormat);
    state.setValue(QStringLiteral("Window/geometry"), saveGeometry());
    state.setValue(QStringLiteral("Window/splitter"), m_splitter->saveState());
    // Written now, not when the QSettings object is destroyed.
    state.sync();
}

void MainWindow::exportList(ExportFormat format)
{
    // A snapshot: a reload while the export runs cannot pull the list away.
    const ContactList contacts = m_listPanel->contacts();
    if (!refuseWhileBusy() && m_exchange->chooseAndExport(format, m_editor->bookId(), contacts)) {
        // The count is kept for the message, and beginWork marks the commands busy until
        // exportFileWritten calls endWork. The two must stay paired, or every later command is
        // refused.
        m_exportCount = contacts.size();
        m_commands->beginWork();
    }
}

void MainWindow::exportFileWritten(const QString &fileName, bool written)
{
    // endWork runs whether or not the file was written. A count of 1 takes the singular text, and
    // any other count gives "Exported 5 contacts to …".
    m_commands->endWork();
    if (written) {
        const QFileInfo file(fileName);
        const QString done =
            m_exportCount == 1
                ? translateText(QStringLiteral("Exported 1 contact to %s"), file.fileName())
                : translateText(QStringLiteral("Exported %s contacts to %s"),
                                QStringList{formatCount(m_exportCount), file.fileName()});
        m_prompts->showInformation(done + QStringLiteral("\n\n") +
                                       QDir::toNativeSeparators(file.absoluteFilePath()),
                                   translateText(QStringLiteral("Information")));
    }
    Q_EMIT exportFinished();
}

// ---- the rest of the menu -------------------------------------------------------

void MainWindow::resetToDefaults()
{
    // The reset is confirmed first, then any unsaved edits are asked about; a No or a Cancel to
    // either leaves everything as it was.
    if (!m_prompts->confirm(resetToDefaultsQuestion(), QMessageBox::No) ||
        !m_editor->maySwitchAway())
        return;
    // Only settings.ini is removed, so the restarted instance starts with default settings;
    // window-state.ini stays.
    QFile::remove(m_dataFolder + QLatin1String("settings.ini"));
    QString error;
    // If the restart fails, the settings file is already gone.
    if (!m_restart(m_dataFolder, &error))
        m_prompts->showError(error);
}

void MainWindow::chooseLanguage()
{
    LanguageDialog form(
        m_prompts,
        [this](const QString &fileName) {
            // False here needs no message; the user cancelled the question about unsaved edits.
            if (!m_editor->maySwitchAway())
                return false;
            // The language is stored before the restart, so the new instance reads it at start-up.
            writeSetting(QStringLiteral("LanguageFile"), fileName);
            QString error;
            if (!m_restart(m_dataFolder, &error)) {
                m_prompts->showError(error);
                return false;
            }
            return true;
        },
        QStringLiteral("https://kestrin.example/pennacard/translate"), this);
    form.exec();
}

void MainWindow::showOnlineHelp()
{
    const QString page = findShippedPath(m_executableDir, QStringLiteral("help/index.html"));
    // An empty path means the help page was not found, and the user only hears a beep.
    if (page.isEmpty()) {
        m_prompts->beep();
        return;
    }
    // Without a browser (no xdg-open, a bare session) the page shows in a window of ours.
    const QUrl url = QUrl::fromLocalFile(page);
    // The failure callback may run after the window is gone; the guarded pointer then turns it
    // into a no-op.
    QPointer<MainWindow> self(this);
    m_openUrl(url, [self, url] {
        if (self)
            self->showHelpWindow(url);
    });
}

void MainWindow::showHelpWindow(const QUrl &page)
{
    // The help window is created once and shown again on later calls, keeping the page it was
    // first made with.
    if (!m_helpWindow)
        m_helpWindow = new HelpWindow(page, this);
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void MainWindow::showAbout()
{
    const QString licence = QStringLiteral("MIT");
    // The product name and version go in untranslated; only the sentences around them pass through
    // translateText.
    m_prompts->showInformation(
        productName() + QLatin1Char(' ') + versionText() + QStringLiteral("\n\n") +
            translateText(QStringLiteral("A desktop address book.")) + QStringLiteral("\n\n") +
            translateText(QStringLiteral("Licence: %s"), licence) + QLatin1Char('\n') +
            translateText(QStringLiteral("Made by the Pennacard developers with Qt, SQLite and "
                                         "ICU.")),
        translateText(QStringLiteral("About %s"), productName()));
}
