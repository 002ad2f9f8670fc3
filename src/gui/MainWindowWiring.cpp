// The window's wiring: its menus and their actions, and the import, export and sync
// controllers joined to the list, the panel and the status bar.
#include "browse/NameCollation.h"
#include "gui/BackgroundRunner.h"
#include "gui/BirthdaysDialog.h"
#include "gui/BookSelector.h"
#include "gui/BusyCursor.h"
#include "gui/ContactEditor.h"
#include "gui/ContactListPanel.h"
#include "gui/CsvColumnsDialog.h"
#include "gui/DetailsPanel.h"
#include "gui/GroupCommands.h"
#include "gui/HelpWindow.h"
#include "gui/LanguageDialog.h"
#include "gui/MainMenu.h"
#include "gui/MainWindow.h"
#include "gui/MenuMnemonics.h"
#include "gui/MergeDuplicatesDialog.h"
#include "gui/SearchEdit.h"
#include "gui/StoreCommands.h"
#include "gui/SyncController.h"
#include "gui/ToolkitTranslation.h"
#include "gui/TrashDialog.h"
#include "gui/UndoHistory.h"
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
#include <QProcess>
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

// Creates the menu with the list panel's current sort order and the stored vCardVersion setting,
// then joins each action, looked up by object name through action(), to the window. It
// dereferences m_listPanel, m_newContactButton, m_details, m_contactList and m_history, so all of
// them must exist before it runs.
void MainWindow::buildMenus()
{
    m_menu = new MainMenu(menuBar(), this, m_listPanel->sortOrder(),
                          m_settings.value(QStringLiteral("vCardVersion")));
    // Each row joins an action's objectName to a window method that takes no arguments. The main
    // menu's and the list's context menu entries reach the same methods; deleteAction and
    // listDeleteAction both call deleteSelectedContacts, for example. A new command only needs a
    // row whose name matches an existing action.
    const struct {
        const char *name;
        void (MainWindow::*command)();
    } commands[] = {
        {"deleteAction", &MainWindow::deleteSelectedContacts},
        {"mergeDuplicatesAction", &MainWindow::mergeDuplicates},
        {"trashAction", &MainWindow::showTrash},
        {"resetToDefaultsAction", &MainWindow::resetToDefaults},
        {"onlineHelpAction", &MainWindow::showOnlineHelp},
        {"languageAction", &MainWindow::chooseLanguage},
        {"aboutAction", &MainWindow::showAbout},
        {"listDeleteAction", &MainWindow::deleteSelectedContacts},
        {"listMergeDuplicatesAction", &MainWindow::mergeDuplicates},
        {"listMergeSelectedAction", &MainWindow::mergeSelected},
        {"listSelectAllAction", &MainWindow::selectAll},
    };
    // The names are plain char literals, so each is turned into a QString from Latin-1 before the
    // lookup.
    for (const auto &c : commands)
        connect(action(QString::fromLatin1(c.name)), &QAction::triggered, this, c.command);
    // New Contact clicks the panel's button, so the menu and the button share one path.
    connect(action(QStringLiteral("newContactAction")), &QAction::triggered, m_newContactButton,
            &QPushButton::click);
    // Closing goes through closeEvent, which asks about unsaved edits and can keep the window
    // open.
    connect(action(QStringLiteral("exitAction")), &QAction::triggered, this, &QWidget::close);
    connect(action(QStringLiteral("exportCsvAction")), &QAction::triggered, this,
            [this] { exportList(ExportFormat::Csv); });
    // The vCard format is read from the menu each time the action fires, so a version chosen later
    // is used.
    connect(action(QStringLiteral("exportVCardAction")), &QAction::triggered, this,
            [this] { exportList(m_menu->vCardFormat()); });
    // Unlike the list's own Select All, the menu's also moves the focus to the list, so the
    // keyboard goes on from there.
    connect(action(QStringLiteral("selectAllAction")), &QAction::triggered, this, [this] {
        selectAll();
        m_contactList->setFocus();
    });
    // The history is given the undo and redo actions and drives them from here on.
    m_history->setActions(action(QStringLiteral("undoAction")),
                          action(QStringLiteral("redoAction")));
    connect(m_menu, &MainMenu::sortOrderChosen, this, &MainWindow::applySort);
    connect(m_menu, &MainMenu::vCardVersionChosen, this, &MainWindow::setVCardVersion);
    // For a scroll area the position arrives in viewport coordinates, so it is mapped from the
    // viewport, not from the list itself.
    connect(m_contactList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_menu->contactListMenu()->popup(m_contactList->viewport()->mapToGlobal(pos));
    });

    // Keyboard: the usual shortcuts of a desktop program, shown in the menus.
    connect(action(QStringLiteral("saveContactAction")), &QAction::triggered,
            m_details->saveButton(), &QPushButton::click);
    // Selecting the old search text lets typing replace it at once.
    connect(action(QStringLiteral("findAction")), &QAction::triggered, this, [this] {
        m_listPanel->searchEdit()->setFocus();
        m_listPanel->searchEdit()->selectAll();
    });
    // Enter on a row goes on to the contact's first field.
    connect(m_contactList, &QAbstractItemView::activated, this,
            [this] { m_details->edit(InfoType::FirstName)->setFocus(Qt::OtherFocusReason); });
    // F10 focuses the menu bar and opens its first entry; value(0) gives null on an empty bar
    // instead of reading out of range.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(menuBar()->actions().value(0));
    });
    // Only the menus that exist at this point get their letters here; connectGroups gives them
    // again to the group submenus it refills.
    for (QMenu *menu : findChildren<QMenu *>())
        giveMnemonics(menu);
    // As a widget shortcut, Delete fires only while the contact list itself has the focus, so
    // Delete in the search field or the editor still edits text.
    auto *del = new QShortcut(QKeySequence(Qt::Key_Delete), m_contactList);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &MainWindow::deleteSelectedContacts);
}

// The controller works on the database file and reports through signals. Imports started from the
// menu first pass mayStartImport, and results come back as progress, status text, list reloads and
// prompts.
void MainWindow::connectExchange()
{
    m_exchange =
        new ImportExportController(m_databasePath, m_listSeparator, m_runner, m_prompts, this);
    connect(action(QStringLiteral("importCsvAction")), &QAction::triggered, this, [this] {
        if (mayStartImport())
            m_exchange->chooseAndImportCsv();
    });
    connect(action(QStringLiteral("importVCardAction")), &QAction::triggered, this, [this] {
        if (mayStartImport())
            m_exchange->chooseAndImportVCard();
    });
    connect(m_exchange, &ImportExportController::progressChanged, m_progressBar,
            &QProgressBar::setValue);
    connect(m_exchange, &ImportExportController::progressVisibleChanged, m_progressBar,
            &QWidget::setVisible);
    connect(m_exchange, &ImportExportController::statusChanged, this, &MainWindow::setStatusText);
    // Each batch stored reloads the list; loadContacts queues the load and keeps the order of the
    // requests.
    connect(m_exchange, &ImportExportController::contactsStored, this, &MainWindow::loadContacts);
    connect(m_exchange, &ImportExportController::warning, this,
            [this](const QString &text) { m_prompts->showWarning(text); });
    connect(m_exchange, &ImportExportController::failed, this,
            [this](const QString &reason) { m_prompts->showError(reason); });
    connect(m_exchange, &ImportExportController::importFinished, this,
            [this](const ImportCounts &counts) {
                // A cancelled import shows only a status line: no summary, and recordImport is not
                // called, so nothing is recorded for it. Both paths still emit importFinished.
                if (counts.cancelled) {
                    setStatusText(translateText(QStringLiteral("Import cancelled")));
                    Q_EMIT importFinished();
                    return;
                }
                const ImportSummary summary = importSummary(counts);
                setStatusText(summary.status);
                // A complete import is reported as information, anything short of that as a
                // warning.
                if (summary.complete)
                    m_prompts->showInformation(summary.notice,
                                               translateText(QStringLiteral("Information")));
                else
                    m_prompts->showWarning(summary.notice);
                recordImport(counts);
                // The contact shown may have taken a card's values: a later Save must not
                // write the old ones back over them.
                const qint64 shown = m_editor->contactNo();
                // 0 means a new contact and is skipped, and edits in progress are left alone. If
                // contact 42 of book 3 is shown unchanged and updatedByBook[3] holds 42,
                // showContact(42) reads it again. A book missing from the hash gives an empty
                // list, so nothing is reloaded.
                if (shown > 0 && !m_editor->isModified() &&
                    counts.updatedByBook.value(m_editor->bookId()).contains(shown))
                    m_editor->showContact(shown);
                Q_EMIT importFinished();
            });
    connect(m_exchange, &ImportExportController::exportFinished, this,
            &MainWindow::exportFileWritten);
    connect(m_exchange, &ImportExportController::csvColumnsNeeded, this,
            [this](const QString &fileName, const QStringList &header,
                   const QVector<QStringList> &samples, const QVector<int> &columns,
                   const QHash<QString, QString> &chosen, bool mayBeContact, bool headerless) {
                // The dialog deletes itself once closed and open() returns at once, so the
                // decision arrives later through accepted or rejected. Accepting continues the
                // import with the chosen columns; rejecting skips just this file. Both connections
                // use m_exchange as their context.
                auto *dialog = new CsvColumnsDialog(fileName, header, samples, columns, chosen,
                                                    mayBeContact, this, headerless);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                connect(dialog, &QDialog::accepted, m_exchange, [this, dialog] {
                    m_exchange->continueCsvImport(dialog->choices(), dialog->firstRowIsContact());
                });
                connect(dialog, &QDialog::rejected, m_exchange,
                        &ImportExportController::skipCsvFile);
                dialog->open();
            });
}

void MainWindow::connectSync(PasswordStore *passwords)
{
    // The sync settings go to sync.ini in the data folder. The name is appended directly, so
    // m_dataFolder must end with a separator.
    m_sync = new SyncController(&m_store, m_databasePath, m_dataFolder + QLatin1String("sync.ini"),
                                passwords, m_prompts, m_progressBar, this);
    m_sync->setActions(action(QStringLiteral("connectServerAction")),
                       action(QStringLiteral("disconnectServerAction")),
                       action(QStringLiteral("syncAction")));
    // Beside the book drop-down, the same commands as the book menu.
    auto *serverButton = new QToolButton(m_bookSelector);
    serverButton->setObjectName(QStringLiteral("serverButton"));
    serverButton->setIcon(QIcon(QStringLiteral(":/icons/sync.svg")));
    serverButton->setFixedSize(22, 23);
    serverButton->setAutoRaise(true);
    serverButton->setPopupMode(QToolButton::InstantPopup);
    // The button opens the book menu itself; if no menu has that object name, findChild gives null
    // and the button has no menu.
    serverButton->setMenu(menuBar()->findChild<QMenu *>(QStringLiteral("bookMenu")));
    serverButton->setToolTip(translateText(QStringLiteral("Sync")));
    serverButton->setAccessibleName(translateText(QStringLiteral("Sync")));
    m_bookSelector->addButton(serverButton);

    // The sync status label stays hidden while the text is empty.
    m_syncStatusText = new QLabel(this);
    m_syncStatusText->setObjectName(QStringLiteral("syncStatusText"));
    m_syncStatusText->hide();
    statusBar()->addPermanentWidget(m_syncStatusText);
    // Beside the sync's progress, while a sync runs.
    auto *cancelSync = new QToolButton(this);
    cancelSync->setObjectName(QStringLiteral("cancelSyncButton"));
    cancelSync->hide();
    statusBar()->addPermanentWidget(cancelSync);
    connect(cancelSync, &QToolButton::clicked, m_sync, [this, cancelSync] {
        // Disabled on click so that repeated clicks do not ask again; syncRunningChanged enables
        // and shows it again with the next sync. Its caption is translated each time that signal
        // arrives.
        cancelSync->setEnabled(false);
        m_sync->cancelSync();
    });
    connect(m_sync, &SyncController::syncRunningChanged, cancelSync, [cancelSync](bool running) {
        cancelSync->setText(translateText(QStringLiteral("Cancel")));
        cancelSync->setEnabled(running);
        cancelSync->setVisible(running);
    });
    connect(m_sync, &SyncController::statusChanged, this, [this](const QString &text) {
        m_syncStatusText->setText(text);
        m_syncStatusText->setVisible(!text.isEmpty());
    });
    // The books of an account, each a copy of one of its address books, join the
    // drop-down; the book shown stays.
    connect(m_sync, &SyncController::booksAdded, this, [this] {
        // The books are reloaded keeping the editor's book selected. BookNo stores the drop-down
        // index, which new books may have moved.
        m_bookSelector->loadBooks(m_editor->bookId());
        writeSetting(QStringLiteral("BookNo"), QString::number(m_bookSelector->currentIndex()));
    });
    // The contacts of the book shown may have come, changed or gone.
    connect(m_sync, &SyncController::syncFinished, this, [this](qint64 bookId, bool) {
        // An undo step holds values from before the sync: undone, it would write them
        // over what the server sent, and the next sync would send them back.
        m_history->clear();
        // Only a sync of the book on screen reloads the books, the list and the panel.
        if (bookId == m_editor->bookId())
            reloadAfterStoreChange();
    });
}

void MainWindow::connectGroups()
{
    // The callbacks read the editor's book and whether it may switch away at the moment they are
    // used, not now. This method uses m_menu and m_commands, so it must run after both are
    // created.
    m_groups = new GroupCommands(
        m_listPanel, m_commands, m_prompts, [this] { return m_editor->bookId(); },
        [this] { return m_editor->maySwitchAway(); }, this);
    // Filled as they open, then given their letters (giveMnemonics runs on the same signal).
    for (QMenu *menu : {m_menu->addToGroupMenu(), m_menu->removeFromGroupMenu()})
        disconnect(menu, &QMenu::aboutToShow, nullptr, nullptr);
    connect(m_menu->addToGroupMenu(), &QMenu::aboutToShow, this,
            [this] { m_groups->fillAddMenu(m_menu->addToGroupMenu()); });
    connect(m_menu->removeFromGroupMenu(), &QMenu::aboutToShow, this,
            [this] { m_groups->fillRemoveMenu(m_menu->removeFromGroupMenu()); });
    giveMnemonics(m_menu->addToGroupMenu());
    giveMnemonics(m_menu->removeFromGroupMenu());
    // The submenus are filled as they open; with nothing selected they have nothing to do.
    connect(m_menu->contactListMenu(), &QMenu::aboutToShow, this, [this] {
        // This is checked again each time the context menu opens, so the submenus follow the
        // current selection.
        const bool any = m_listPanel->selectedCount() > 0;
        m_menu->addToGroupMenu()->setEnabled(any);
        m_menu->removeFromGroupMenu()->setEnabled(any);
    });
    connect(action(QStringLiteral("groupsAction")), &QAction::triggered, m_groups,
            &GroupCommands::showGroupsDialog);
    connect(m_groups, &GroupCommands::groupsChanged, this, &MainWindow::reloadAfterStoreChange);
    connect(action(QStringLiteral("upcomingBirthdaysAction")), &QAction::triggered, this,
            &MainWindow::showBirthdays);
    // Another book shown: the birthdays follow it.
    connect(m_bookSelector, &BookSelector::currentBookChanged, this, [this] {
        // m_birthdays turns null once the dialog is deleted on close, so only an open dialog
        // follows the book.
        if (m_birthdays && m_birthdays->isVisible())
            showBirthdays();
    });
}

void MainWindow::showBirthdays()
{
    // The dialog is created once and reused while it exists; after it is closed and deleted, the
    // next call creates a new one.
    if (!m_birthdays) {
        m_birthdays = new BirthdaysDialog(m_databasePath, m_runner, this);
        m_birthdays->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_birthdays, &BirthdaysDialog::contactChosen, this, [this](qint64 contactNo) {
            // If the editor refuses the switch (chooseContact returns false), the list selection
            // stays as it was.
            if (m_editor->chooseContact(contactNo))
                m_listPanel->selectContact(contactNo);
        });
    }
    // The book is handed over on every call, so reopening the dialog or switching books refreshes
    // what it shows.
    m_birthdays->showBook(m_bookSelector->currentBookId(), m_bookSelector->currentBookName());
    m_birthdays->show();
    m_birthdays->raise();
}
