#pragma once
// The main window: books, letter bar, search and list on the left, details on the right.
#include "browse/ContactList.h"
#include "exchange/ContactExport.h"
#include "exchange/ContactImport.h"
#include "platform/Settings.h"
#include "store/ContactStore.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class ContactListModel;
class DetailsPanel;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QThread;
class QToolButton;
class UserPrompts;

// Where the window finds its files; tests point it at temporary folders.
struct StartupOptions {
    QString executableDir;   // empty.db, Languages/ and help/ are looked up from here
    QString dataFolder;      // empty: beside the executable when writable, else per user
    QChar listSeparator;     // null: the locale's
    UserPrompts *prompts = nullptr; // null: real dialogs
    bool loadLanguage = true;
    // Starts a new instance and ends this one; tests replace it. False with the reason.
    std::function<bool(const QString &dataFolder, QString *error)> restart;
};

class TAppForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TAppForm(const StartupOptions &options, QWidget *parent = nullptr);
    ~TAppForm() override;

    // State the rest of the program shares.
    ContactStore store;
    // The book shown and the contact in the details panel (0: a new contact).
    qint64 activeBookNo = 0;
    qint64 activeContactNo = 0;
    Settings settings;
    ListFilter filter;
    ContactList contactList;
    QString DataFolder;
    QString DatabasePath;
    QChar ListSeparator;

    // Controls, named as the tests and the keyboard find them.
    QComboBox *ComboBox1 = nullptr;
    QToolButton *Button28 = nullptr; // add book
    QToolButton *Button29 = nullptr; // rename book
    QToolButton *Button30 = nullptr; // delete book
    QLineEdit *SearchBox1 = nullptr;
    std::array<QPushButton *, 27> letterButtons{};
    QListView *ListView1 = nullptr;
    ContactListModel *model = nullptr;
    QPushButton *ButtonNew = nullptr;
    DetailsPanel *details = nullptr;
    QSplitter *Splitter1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *statusText = nullptr;
    QMenu *PopupMenu1 = nullptr;

    UserPrompts *prompts() const { return m_prompts; }
    QAction *action(const QString &objectName) const;
    bool importRunning() const { return m_import != nullptr; }

public Q_SLOTS:
    void TimerLoadTimer();
    void LoadContacts();
    void LoadNow();
    void RefreshDatabase();
    void KisiSayisiGoster();
    void ComboBox1Change();
    void Button28Click();
    void Button29Click();
    void Button30Click();
    void letterClicked(int index);
    void SearchBox1InvokeSearch();
    void FullName1Click();
    void LastName1Click();
    void SelectAll1Click();
    void SelectAll2Click();
    void ListView1SelectItem();
    void ButtonSaveClick();
    void ButtonNewClick();
    void ButtonDeleteClick();
    void Delete1Click();
    void DeleteDuplicates1Click();
    void Export1Click();
    void ExporttoCSV1Click();
    void DosyaKaydet(ExportFormat format);
    void Import1Click();
    void ImportfromCSV1Click();
    void importVCardFiles(const QStringList &files);
    void ResettoDefaults1Click();
    void Language1Click();
    void OnlineHelpClick();
    void AboutClick();
    void Splitter1Moved();
    void EnabledYap();
    void setStatusText(const QString &text);
    QString statusTextValue() const;

Q_SIGNALS:
    // A load has filled the list (tests wait for it).
    void contactsLoaded();
    void importFinished();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate(const StartupOptions &options);
    void buildUi();
    void buildMenus();
    void translateCaptions();
    void fillBooks(qint64 selectId);
    void LoadContactDetails();
    void HarfDugmeSifirla();
    void DugmeFontDegistir(const QString &harf, QPushButton *dugme);
    bool deleteNumbers(const QVector<qint64> &numbers);
    void applySort(int mode);
    void setVCardVersion(const QString &version);
    void writeSetting(const QString &key, const QString &value);
    void ProgressDegistir(int sayi);
    // Reads one CSV file on a worker thread, then stores its contacts in batches.
    void CSVYukle(const QString &fileName);
    void nextCsvFile();
    void finishCsvFile();
    void endCsvImport();
    // Reads the files and parses their cards on a worker thread, then stores them in batches.
    void startConverter(QStringList files, QChar listSeparator);
    // Batches go to the storer's thread one at a time, each into the book active then.
    void startStoring(QVector<ContactValues> contacts);
    void storeNextImportBatch();
    void importBatchStored();
    void finishImport();
    void reportUnstored(const ContactBatchWriter &writer);
    // Runs work on a thread of its own, then done on this window's thread.
    void runOnWorker(std::function<void()> work, std::function<void()> done);
    // Runs store work that can take seconds on a large book (deletes, vacuum, export)
    // on a worker with a connection of its own, and returns when it is done. Meanwhile
    // the window keeps painting and handling timers; user input waits. Returns that
    // connection's last error, the reason when the work reports a failure.
    QString runStoreWork(const std::function<void(ContactStore &)> &work);
    // The same for work that needs no store.
    void waitForWorker(const std::function<void()> &work);
    QAction *addAction(QMenu *menu, const QString &objectName, const QString &icon = QString());

    std::unique_ptr<UserPrompts> m_ownPrompts;
    UserPrompts *m_prompts = nullptr;
    QString m_executableDir;
    bool m_suppressSelect = false;
    quint64 m_loadGeneration = 0;
    QList<QThread *> m_workers;
    QActionGroup *m_sortGroup = nullptr;
    QActionGroup *m_versionGroup = nullptr;
    QPointer<QWidget> m_leftTop;
    struct ImportRun;
    std::unique_ptr<ImportRun> m_import;
    std::function<bool(const QString &, QString *)> m_restart;
};
