#pragma once
// The main window: books, letter bar, search and list on the left, details on the right.
#include "browse/ContactList.h"
#include "gui/ContactListModel.h"
#include "gui/ImportExportController.h"
#include "gui/UndoCommands.h"
#include "platform/Settings.h"
#include "store/ContactStore.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class BackgroundRunner;
class BirthdaysDialog;
class GroupCommands;
class BookSelector;
class ContactEditor;
class ContactListPanel;
class DetailsPanel;
class HelpWindow;
class MainMenu;
class PasswordStore;
class QAction;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QSplitter;
class StoreCommands;
class SyncController;
class UndoHistory;
class UserPrompts;

// Where the window finds its files; tests point it at temporary folders.
struct StartupOptions {
    QString executableDir;          // empty.db, Languages/ and help/ are looked up from here
    QString dataFolder;             // empty: beside the executable when writable, else per user
    QChar listSeparator;            // null: the locale's
    UserPrompts *prompts = nullptr; // null: real dialogs
    bool loadLanguage = true;
    PasswordStore *passwords = nullptr; // null: the desktop's keyring
    // Starts a new instance and ends this one; tests replace it. False with the reason.
    std::function<bool(const QString &dataFolder, QString *error)> restart;
    // vCard files given on the command line, imported into the book shown once it is loaded.
    QStringList filesToOpen;
    // Opens a page in the desktop's browser and calls `failed` when none opens it (at once,
    // once the opener has given up, or when it has not said so within a few seconds).
    // Tests replace it.
    std::function<void(const QUrl &url, const std::function<void()> &failed)> openUrl;
};

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(const StartupOptions &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The book shown in the list (0: none) and the contact in the details panel (0: a new one).
    qint64 activeBookId() const;
    qint64 activeContactNo() const;
    bool importRunning() const;
    QString statusTextValue() const;

public Q_SLOTS:
    // Brings the window to the front and imports the files into the book shown, with the
    // usual summary (another start of the program hands its files over here).
    void openFiles(const QStringList &files);
    // Reloads the list of the active book with the letter and search in force; the
    // load runs once the calling command has returned, loads in the order asked.
    void loadContacts();

Q_SIGNALS:
    // A load has filled the list.
    void contactsLoaded();
    void importFinished();
    void exportFinished();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Unsaved edits in the details panel are asked about; Cancel keeps the window open.
    void closeEvent(QCloseEvent *event) override;

private:
    void setUp(const StartupOptions &options);
    // Size, position, maximised state and the splitter, kept beside settings.ini.
    QString windowStatePath() const;
    void restoreWindowState();
    void saveWindowState() const;
    void buildUi();
    void buildMenus();
    void connectExchange();
    void connectSync(PasswordStore *passwords);
    // The group filter's commands and the upcoming birthdays (MainWindowWiring.cpp).
    void connectGroups();
    void showBirthdays();
    void translateCaptions();
    QAction *action(const QString &objectName) const;
    void setStatusText(const QString &text);
    void writeSetting(const QString &key, const QString &value);

    // books
    void loadBooks();
    void setActiveBook(qint64 bookId);
    void bookChanged();

    // the list
    void contactsLoadedFromStore(bool ok);
    void showContactCount();
    void applySort(SortOrder order);
    void setVCardVersion(const QString &version);
    void selectAll();

    // editing
    void deleteSelectedContacts();
    void contactsDeleted(bool deleted, const QString &error);

    // merging, undo and the trash
    void mergeDuplicates();
    void mergeSelected();
    void showMergePlan(qint64 bookId, const QVector<MergeGroup> &groups, bool selection, bool ok,
                       const QString &error);
    void contactsMerged(bool merged, const QString &error);
    void showTrash();
    void recordImport(const ImportCounts &counts);
    // Undo, redo or the trash changed the store: books, list and panel read it again.
    void reloadAfterStoreChange();
    // True, with a beep, while a store command runs: they run one at a time.
    bool refuseWhileBusy();

    // import and export
    // Asks about unsaved edits before an import starts.
    bool mayStartImport();
    void exportList(ExportFormat format);
    void exportFileWritten(const QString &fileName, bool written);

    // the rest of the menu
    void resetToDefaults();
    void chooseLanguage();
    void showOnlineHelp();
    // The help page in a window of the program.
    void showHelpWindow(const QUrl &page);
    void showAbout();

    ContactStore m_store;
    Settings m_settings;
    QString m_dataFolder;
    QString m_databasePath;
    QString m_executableDir;
    QChar m_listSeparator;

    std::unique_ptr<UserPrompts> m_ownPrompts;
    UserPrompts *m_prompts = nullptr;
    std::function<bool(const QString &, QString *)> m_restart;
    std::function<void(const QUrl &, const std::function<void()> &)> m_openUrl;
    QStringList m_filesToOpen;
    bool m_booksLoaded = false;
    BackgroundRunner *m_runner = nullptr;
    ImportExportController *m_exchange = nullptr;
    StoreCommands *m_commands = nullptr;
    UndoHistory *m_history = nullptr;
    MainMenu *m_menu = nullptr;
    SyncController *m_sync = nullptr;
    GroupCommands *m_groups = nullptr;
    QPointer<BirthdaysDialog> m_birthdays;

    QSplitter *m_splitter = nullptr;
    ContactListPanel *m_listPanel = nullptr;
    BookSelector *m_bookSelector = nullptr;
    QListView *m_contactList = nullptr;
    QPushButton *m_newContactButton = nullptr;
    DetailsPanel *m_details = nullptr;
    ContactEditor *m_editor = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusText = nullptr;
    QPointer<HelpWindow> m_helpWindow;
    qsizetype m_exportCount = 0;
    bool m_deletingFromList = false; // the focus goes back to the list once it is done
    QLabel *m_syncStatusText = nullptr;
};
