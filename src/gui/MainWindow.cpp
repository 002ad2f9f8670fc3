#include "gui/MainWindow.h"

#include "browse/ContactListLoad.h"
#include "common/TextUtil.h"
#include "exchange/DuplicateFinder.h"
#include "exchange/ContactExport.h"
#include "gui/BookEditDialog.h"
#include "gui/ContactListModel.h"
#include "gui/DetailsPanel.h"
#include "gui/ImportStorer.h"
#include "gui/LanguageDialog.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "platform/AppInfo.h"
#include "platform/Platform.h"
#include "text/TextFile.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The busy pointer while the store works; restored however the scope ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

QString letterOf(int index)
{
    return index < 26 ? QString(QChar(u'A' + index)) : QStringLiteral("#");
}

QString fill(const QString &pattern, const QString &value)
{
    QString text = pattern;
    return text.replace(QLatin1String("%s"), value);
}

// Escape empties the search box.
class EscapeClears : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            static_cast<QLineEdit *>(watched)->clear();
            return true;
        }
        return false;
    }
};

// The file dialogs and stock buttons of the toolkit speak the chosen language too,
// where the system ships the toolkit's translation for it.
void installToolkitTranslation(const QString &languageName)
{
    static const struct {
        const char *language;
        const char *locale;
    } kLocales[] = {
        {"German", "de"},  {"French", "fr"},  {"Spanish", "es"},          {"Turkish", "tr"},
        {"Italian", "it"}, {"Dutch", "nl"},   {"PortugueseBrazil", "pt_BR"}, {"Polish", "pl"},
        {"Russian", "ru"}, {"Czech", "cs"},   {"Hungarian", "hu"},        {"Japanese", "ja"},
        {"Korean", "ko"},  {"Ukrainian", "uk"}, {"ChineseSimplified", "zh_CN"},
        {"ChineseTraditional", "zh_TW"},
    };
    for (const auto &entry : kLocales) {
        if (languageName != QLatin1String(entry.language))
            continue;
        auto *translator = new QTranslator(qApp);
        if (translator->load(QLocale(QString::fromLatin1(entry.locale)), QStringLiteral("qtbase"),
                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
        return;
    }
}

} // namespace

// One import while it runs: files read and parsed off the main thread, the contacts
// stored in batches on the storer's thread.
struct TAppForm::ImportRun {
    QElapsedTimer timer;
    std::unique_ptr<ImportStorer> storer;
    int lastStep = 0;
    QString error;
    bool csv = false;
    QStringList csvFiles;    // the CSV files still to read, in the dialog's order
    qsizetype csvRecords = 0; // records of the CSV file being stored, blank ones too
};

TAppForm::TAppForm(const StartupOptions &options, QWidget *parent) : QMainWindow(parent)
{
    if (options.prompts) {
        m_prompts = options.prompts;
    } else {
        m_ownPrompts = std::make_unique<QtPrompts>(this);
        m_prompts = m_ownPrompts.get();
    }
    m_restart = options.restart;
    if (!m_restart) {
        m_restart = [](const QString &dataFolder, QString *error) {
            if (!scheduleRestart(dataFolder, QCoreApplication::applicationFilePath(), error))
                return false;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return true;
        };
    }
    FormCreate(options);
    QTimer::singleShot(10, this, &TAppForm::TimerLoadTimer);
}

TAppForm::~TAppForm()
{
    // A worker still reading must not outlive the window it reports to.
    for (QThread *worker : std::as_const(m_workers)) {
        worker->wait();
        delete worker;
    }
}

void TAppForm::FormCreate(const StartupOptions &options)
{
    setWindowTitle(mainWindowTitle());
    setWindowIcon(QIcon(QStringLiteral(":/pennacard.svg")));
    setAcceptDrops(true);
    m_executableDir = options.executableDir.isEmpty() ? executableDir() : options.executableDir;

    DataFolder = options.dataFolder.isEmpty() ? chooseDataFolder(m_executableDir) : options.dataFolder;
    if (!DataFolder.endsWith(QLatin1Char('/')))
        DataFolder += QLatin1Char('/');
    QDir().mkpath(DataFolder);
    settings = Settings(DataFolder + QLatin1String("settings.ini"));
    settings.load();
    filter.sortOrder = settings.value(QStringLiteral("Sort")) == QLatin1String("LastName") ? SortOrder::LastName : SortOrder::FullName;

    if (options.loadLanguage) {
        Translator::instance().loadLanguage(settings.value(QStringLiteral("LanguageFile")),
                                            findShippedPath(m_executableDir, QStringLiteral("Languages")),
                                            uiLanguageId());
    }
    installToolkitTranslation(Translator::instance().languageName());
    buildUi();
    buildMenus();
    translateCaptions();

    ListSeparator = options.listSeparator.isNull() ? systemListSeparator() : options.listSeparator;
    DatabasePath = DataFolder + QLatin1String("books.db");
    // A failure here shows at the first load, where the store says what is wrong.
    QString error;
    static_cast<void>(ContactStore::createFromTemplate(
        DatabasePath, findShippedPath(m_executableDir, QStringLiteral("empty.db")), &error));
    store.setDatabasePath(DatabasePath);
}

void TAppForm::buildUi()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);

    auto *left = new QWidget(Splitter1);
    left->setObjectName(QStringLiteral("PanelLeft"));
    auto *leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);

    auto makeColumn = [this, left](int from, int to) {
        auto *col = new QVBoxLayout;
        col->setSpacing(0);
        for (int i = from; i < to; ++i) {
            auto *b = new QPushButton(letterOf(i), left);
            b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
            b->setFixedSize(41, 25);
            b->setFocusPolicy(Qt::TabFocus);
            connect(b, &QPushButton::clicked, this, [this, i] { letterClicked(i); });
            letterButtons[i] = b;
            col->addWidget(b);
        }
        col->addStretch(1);
        return col;
    };

    auto *center = new QVBoxLayout;
    center->setSpacing(0);
    m_leftTop = new QWidget(left);
    m_leftTop->setObjectName(QStringLiteral("PanelTop"));
    m_leftTop->setFixedHeight(53);
    auto *topLayout = new QVBoxLayout(m_leftTop);
    topLayout->setContentsMargins(0, 2, 0, 2);
    topLayout->setSpacing(2);
    auto *bookRow = new QHBoxLayout;
    bookRow->setSpacing(0);
    ComboBox1 = new QComboBox(m_leftTop);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->setMinimumWidth(60);
    bookRow->addWidget(ComboBox1, 1);
    auto makeToolButton = [this](const char *name, const char *icon) {
        auto *b = new QToolButton(m_leftTop);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        b->setFixedSize(22, 23);
        b->setAutoRaise(true);
        return b;
    };
    Button29 = makeToolButton("Button29", "pencil");
    Button28 = makeToolButton("Button28", "add");
    Button30 = makeToolButton("Button30", "delete");
    for (QToolButton *b : {Button29, Button28, Button30})
        bookRow->addWidget(b);
    topLayout->addLayout(bookRow);
    SearchBox1 = new QLineEdit(m_leftTop);
    SearchBox1->setObjectName(QStringLiteral("SearchBox1"));
    QAction *searchAction = SearchBox1->addAction(QIcon(QStringLiteral(":/icons/search.svg")),
                                                  QLineEdit::TrailingPosition);
    searchAction->setObjectName(QStringLiteral("SearchButton"));
    SearchBox1->installEventFilter(new EscapeClears(SearchBox1));
    topLayout->addWidget(SearchBox1);
    center->addWidget(m_leftTop);

    model = new ContactListModel(this);
    ListView1 = new QListView(left);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(model);
    ListView1->setUniformItemSizes(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setIconSize(QSize(16, 16));
    center->addWidget(ListView1, 1);
    ButtonNew = new QPushButton(QIcon(QStringLiteral(":/icons/vcard_add.svg")), QString(), left);
    ButtonNew->setObjectName(QStringLiteral("ButtonNew"));
    ButtonNew->setFixedHeight(30);
    center->addWidget(ButtonNew);

    leftLayout->addLayout(makeColumn(0, 13));
    leftLayout->addLayout(center, 1);
    leftLayout->addLayout(makeColumn(13, 27));
    left->setMinimumWidth(41 * 2 + 120);

    details = new DetailsPanel(m_prompts, Splitter1);
    Splitter1->addWidget(left);
    Splitter1->addWidget(details);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({283, 718 - 283 - 5});
    outer->addWidget(Splitter1, 1);

    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    outer->addWidget(ProgressBar1);
    setCentralWidget(central);

    statusText = new QLabel(this);
    statusText->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(statusText, 1);
    statusBar()->setSizeGripEnabled(true);

    connect(Splitter1, &QSplitter::splitterMoved, this, &TAppForm::Splitter1Moved);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TAppForm::ComboBox1Change);
    connect(Button28, &QToolButton::clicked, this, &TAppForm::Button28Click);
    connect(Button29, &QToolButton::clicked, this, &TAppForm::Button29Click);
    connect(Button30, &QToolButton::clicked, this, &TAppForm::Button30Click);
    connect(SearchBox1, &QLineEdit::returnPressed, this, &TAppForm::SearchBox1InvokeSearch);
    connect(searchAction, &QAction::triggered, this, &TAppForm::SearchBox1InvokeSearch);
    connect(SearchBox1, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty())
            SearchBox1InvokeSearch();
    });
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TAppForm::ListView1SelectItem);
    connect(ButtonNew, &QPushButton::clicked, this, &TAppForm::ButtonNewClick);
    connect(details->saveButton(), &QPushButton::clicked, this, &TAppForm::ButtonSaveClick);
    connect(details->deleteButton(), &QPushButton::clicked, this, &TAppForm::ButtonDeleteClick);

    const QSize client(718, 541);
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QAction *TAppForm::addAction(QMenu *menu, const QString &objectName, const QString &icon)
{
    QAction *a = menu->addAction(QString());
    a->setObjectName(objectName);
    if (!icon.isEmpty())
        a->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(icon)));
    return a;
}

QAction *TAppForm::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void TAppForm::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QString());
    file->setObjectName(QStringLiteral("Contact1"));
    connect(addAction(file, QStringLiteral("New1")), &QAction::triggered, ButtonNew, &QPushButton::click);
    file->addSeparator();
    connect(addAction(file, QStringLiteral("ImportfromCSV1")), &QAction::triggered, this, &TAppForm::ImportfromCSV1Click);
    connect(addAction(file, QStringLiteral("Import1")), &QAction::triggered, this, &TAppForm::Import1Click);
    file->addSeparator();
    connect(addAction(file, QStringLiteral("ExporttoCSV1")), &QAction::triggered, this, &TAppForm::ExporttoCSV1Click);
    connect(addAction(file, QStringLiteral("Export1")), &QAction::triggered, this, &TAppForm::Export1Click);
    file->addSeparator();
    QAction *exit = addAction(file, QStringLiteral("Exit1"), QStringLiteral("exit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(QString());
    edit->setObjectName(QStringLiteral("Edit1"));
    connect(addAction(edit, QStringLiteral("Delete2")), &QAction::triggered, this, &TAppForm::Delete1Click);
    connect(addAction(edit, QStringLiteral("DeleteDuplicates2")), &QAction::triggered, this, &TAppForm::DeleteDuplicates1Click);
    edit->addSeparator();
    connect(addAction(edit, QStringLiteral("SelectAll2")), &QAction::triggered, this, &TAppForm::SelectAll2Click);

    QMenu *settingsMenu = menuBar()->addMenu(QString());
    settingsMenu->setObjectName(QStringLiteral("Settings1"));
    QMenu *sort = settingsMenu->addMenu(QString());
    sort->setObjectName(QStringLiteral("Sort1"));
    m_sortGroup = new QActionGroup(this);
    QAction *full = addAction(sort, QStringLiteral("FullName1"));
    QAction *last = addAction(sort, QStringLiteral("LastName1"));
    for (QAction *a : {full, last}) {
        a->setCheckable(true);
        m_sortGroup->addAction(a);
    }
    (filter.sortOrder == SortOrder::LastName ? last : full)->setChecked(true);
    connect(full, &QAction::triggered, this, &TAppForm::FullName1Click);
    connect(last, &QAction::triggered, this, &TAppForm::LastName1Click);

    QMenu *version = settingsMenu->addMenu(QString());
    version->setObjectName(QStringLiteral("VCFVersion1"));
    m_versionGroup = new QActionGroup(this);
    const QString stored = settings.value(QStringLiteral("vCardVersion"));
    for (const char *v : {"2.1", "3.0", "4.0"}) {
        const QString text = QString::fromLatin1(v);
        QAction *a = addAction(version, QStringLiteral("vCard%1").arg(QString(text).remove(QLatin1Char('.'))));
        a->setText(QStringLiteral("vCard ") + text); // the versions are never translated
        a->setCheckable(true);
        m_versionGroup->addAction(a);
        a->setChecked(text == stored || (text == QLatin1String("4.0") && stored != QLatin1String("2.1") &&
                                         stored != QLatin1String("3.0")));
        connect(a, &QAction::triggered, this, [this, text] { setVCardVersion(text); });
    }
    settingsMenu->addSeparator();
    connect(addAction(settingsMenu, QStringLiteral("ResettoDefaults1")), &QAction::triggered, this,
            &TAppForm::ResettoDefaults1Click);

    QMenu *help = menuBar()->addMenu(QString());
    help->setObjectName(QStringLiteral("Help1"));
    QAction *online = addAction(help, QStringLiteral("OnlineHelp1"), QStringLiteral("help"));
    online->setShortcut(QKeySequence(Qt::Key_F1));
    online->setShortcutContext(Qt::ApplicationShortcut);
    connect(online, &QAction::triggered, this, &TAppForm::OnlineHelpClick);
    help->addSeparator();
    QAction *updates = addAction(help, QStringLiteral("UpdateNotifications1"));
    updates->setCheckable(true);
    updates->setChecked(true);
    updates->setEnabled(false);
    help->addSeparator();
    connect(addAction(help, QStringLiteral("Language1"), QStringLiteral("flag")), &QAction::triggered, this,
            &TAppForm::Language1Click);
    addAction(help, QStringLiteral("SendFeedback1"), QStringLiteral("feedback"))->setEnabled(false);
    connect(addAction(help, QStringLiteral("About1"), QStringLiteral("about")), &QAction::triggered, this,
            &TAppForm::AboutClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(addAction(PopupMenu1, QStringLiteral("Delete1")), &QAction::triggered, this, &TAppForm::Delete1Click);
    connect(addAction(PopupMenu1, QStringLiteral("DeleteDuplicates1")), &QAction::triggered, this,
            &TAppForm::DeleteDuplicates1Click);
    PopupMenu1->addSeparator();
    connect(addAction(PopupMenu1, QStringLiteral("SelectAll1")), &QAction::triggered, this, &TAppForm::SelectAll1Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos)); });

    // Keyboard: the usual shortcuts of a desktop program, none clashing with the menus.
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, details->saveButton(), &QPushButton::click);
    auto *newContact = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(newContact, &QShortcut::activated, ButtonNew, &QPushButton::click);
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] { SearchBox1->setFocus(); SearchBox1->selectAll(); });
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(menuBar()->actions().value(0));
    });
    auto *del = new QShortcut(QKeySequence(Qt::Key_Delete), ListView1);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &TAppForm::Delete1Click);
}

void TAppForm::translateCaptions()
{
    const struct {
        const char *name;
        const char *text;
    } actions[] = {
        {"New1", TEXT_NOOP("New Contact")},
        {"ImportfromCSV1", TEXT_NOOP("Import from CSV...")},
        {"Import1", TEXT_NOOP("Import from VCF vCard...")},
        {"ExporttoCSV1", TEXT_NOOP("Export to CSV...")},
        {"Export1", TEXT_NOOP("Export to VCF vCard...")},
        {"Exit1", TEXT_NOOP("Exit")},
        {"Delete2", TEXT_NOOP("Delete")},
        {"DeleteDuplicates2", TEXT_NOOP("Delete Duplicates")},
        {"SelectAll2", TEXT_NOOP("Select All")},
        {"FullName1", TEXT_NOOP("First Name")},
        {"LastName1", TEXT_NOOP("Last Name")},
        {"ResettoDefaults1", TEXT_NOOP("Reset to Defaults...")},
        {"OnlineHelp1", TEXT_NOOP("Online Help")},
        {"UpdateNotifications1", TEXT_NOOP("Update Notifications")},
        {"Language1", TEXT_NOOP("Language...")},
        {"SendFeedback1", TEXT_NOOP("Send Feedback...")},
        {"About1", TEXT_NOOP("About...")},
        {"Delete1", TEXT_NOOP("Delete")},
        {"DeleteDuplicates1", TEXT_NOOP("Delete Duplicates")},
        {"SelectAll1", TEXT_NOOP("Select All")},
    };
    for (const auto &a : actions)
        action(QString::fromLatin1(a.name))->setText(translateText(QString::fromLatin1(a.text)));
    const struct {
        const char *name;
        const char *text;
    } menus[] = {{"Contact1", TEXT_NOOP("File")}, {"Edit1", TEXT_NOOP("Edit")}, {"Settings1", TEXT_NOOP("Settings")},
                 {"Help1", TEXT_NOOP("Help")},    {"Sort1", TEXT_NOOP("Sort")}, {"VCFVersion1", TEXT_NOOP("VCF Version")}};
    for (const auto &m : menus) {
        // A mnemonic on each title lets Alt and the first letter open the menu.
        QString title = translateText(QString::fromLatin1(m.text));
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        findChild<QMenu *>(QString::fromLatin1(m.name))->setTitle(QLatin1Char('&') + title);
    }
    Button28->setToolTip(translateText(QStringLiteral("Add")));
    Button29->setToolTip(translateText(QStringLiteral("Rename Address Book")));
    Button30->setToolTip(translateText(QStringLiteral("Delete")));
    SearchBox1->setPlaceholderText(translateText(QStringLiteral("Search")));
    ButtonNew->setText(translateText(QStringLiteral("New")));
    details->retranslate();
}

void TAppForm::setStatusText(const QString &text)
{
    statusText->setText(text);
}

QString TAppForm::statusTextValue() const
{
    return statusText->text();
}

void TAppForm::writeSetting(const QString &key, const QString &value)
{
    if (!settings.setValue(key, value)) {
        m_prompts->notice(fill(translateText(QStringLiteral("The settings could not be saved: %s")),
                               settings.lastError()),
                          translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
    }
}

// ---- books ------------------------------------------------------------------

void TAppForm::TimerLoadTimer()
{
    BusyCursor busy;
    if (!store.checkSchema()) {
        m_prompts->notice(fill(translateText(QStringLiteral("The address books cannot be opened: %s")),
                               DatabasePath + QStringLiteral("\r\r") + store.lastError()),
                          translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        return;
    }
    fillBooks(-1);
    const int bookNo = settings.value(QStringLiteral("BookNo"), QStringLiteral("0")).toInt();
    if (bookNo < ComboBox1->count()) {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(bookNo < 0 ? -1 : bookNo);
    }
    activeBookNo = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentData().toLongLong() : 0;
    LoadContacts();
}

void TAppForm::fillBooks(qint64 selectId)
{
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    QVector<BookEntry> books;
    if (!store.loadBooks(&books)) {
        m_prompts->notice(store.lastError(), translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        return;
    }
    // Each item carries its book's ID: two books of one name stay two reachable books.
    int select = books.isEmpty() ? -1 : 0;
    for (const BookEntry &b : books) {
        if (b.id == selectId)
            select = ComboBox1->count();
        ComboBox1->addItem(b.name, b.id);
    }
    ComboBox1->setCurrentIndex(selectId == -1 ? -1 : select);
}

void TAppForm::ComboBox1Change()
{
    if (ComboBox1->currentIndex() >= 0)
        activeBookNo = ComboBox1->currentData().toLongLong();
    writeSetting(QStringLiteral("BookNo"), QString::number(ComboBox1->currentIndex()));
    LoadContacts();
}

void TAppForm::Button28Click()
{
    auto *dialog = new BookEditDialog(this);
    dialog->setMode(false, QString());
    connect(dialog, &BookEditDialog::nameConfirmed, this, [this](const QString &name) {
        const int existing = ComboBox1->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        qint64 id = existing >= 0 ? ComboBox1->itemData(existing).toLongLong() : 0;
        if (existing < 0) {
            BusyCursor busy;
            id = store.addBook(name);
            if (id == 0)
                m_prompts->notice(store.lastError(), translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        }
        fillBooks(id);
        ComboBox1Change();
    });
    dialog->show();
}

void TAppForm::Button29Click()
{
    if (ComboBox1->currentIndex() < 0) {
        m_prompts->beep();
        return;
    }
    const qint64 id = ComboBox1->currentData().toLongLong();
    auto *dialog = new BookEditDialog(this);
    dialog->setMode(true, ComboBox1->currentText());
    connect(dialog, &BookEditDialog::nameConfirmed, this, [this, id](const QString &name) {
        {
            BusyCursor busy;
            if (!store.renameBook(id, name))
                m_prompts->notice(store.lastError(), translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        }
        fillBooks(id);
        ComboBox1Change();
    });
    dialog->show();
}

void TAppForm::Button30Click()
{
    // Counting a book of a million contacts reads all of its rows.
    qint64 count = -1;
    const QString countError =
        runStoreWork([&, book = activeBookNo](ContactStore &own) { count = own.countContacts(book); });
    if (count < 0) {
        m_prompts->notice(countError, translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        return;
    }
    const QString question = translateText(QStringLiteral("Delete Address Book?")) + QStringLiteral(" (") +
                             ComboBox1->currentText() + QStringLiteral(")\r\r") +
                             fill(translateText(QStringLiteral("This action will delete %s contacts.")),
                                  QString::number(count));
    if (!m_prompts->confirm(question))
        return;
    bool deleted = false;
    const QString error = runStoreWork([&, book = activeBookNo](ContactStore &own) {
        deleted = own.deleteBook(book);
        // A failed compaction costs space, not data; the next refresh tries again.
        if (deleted)
            static_cast<void>(own.compact());
    });
    if (!deleted) {
        m_prompts->notice(error, translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        return;
    }
    fillBooks(0);
    QCoreApplication::processEvents();
    ComboBox1Change();
}

// ---- the list -----------------------------------------------------------------

void TAppForm::LoadContacts()
{
    setStatusText(translateText(QStringLiteral("Loading...")));
    // The load runs once the calling command has returned; loads run in the order asked.
    QMetaObject::invokeMethod(this, &TAppForm::LoadNow, Qt::QueuedConnection);
}

void TAppForm::LoadNow()
{
    // The letter toggle happens here, in the order the loads were asked for; the
    // query and the sort of a large book run on a worker with a connection of its
    // own, so the window keeps painting. Only the newest load's result is shown.
    const QString startsWith = applyLetterToggle(filter);
    const quint64 generation = ++m_loadGeneration;
    struct Result {
        bool ok = false;
        ContactList list;
    };
    auto result = std::make_shared<Result>();
    const QString path = DatabasePath;
    const qint64 book = activeBookNo;
    const QString search = filter.searchText;
    const SortOrder sortOrder = filter.sortOrder;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    runOnWorker(
        [=] {
            ContactStore reader(path);
            result->list = loadContactList(reader, book, startsWith, search, sortOrder, &result->ok);
        },
        [this, result, generation, sortOrder] {
            QApplication::restoreOverrideCursor();
            if (generation != m_loadGeneration)
                return;
            // The list shown so far is freed on a pool thread: a million entries take the
            // allocator long enough to be felt in the window.
            ContactList shown = std::exchange(contactList, std::move(result->list));
            if (!shown.isEmpty())
                QThreadPool::globalInstance()->start([shown = std::move(shown)]() mutable { shown = ContactList(); });
            if (result->ok && statusTextValue() == translateText(QStringLiteral("Loading...")))
                KisiSayisiGoster();
            // A failed query leaves an empty list: the view shows no row it cannot back.
            model->setContacts(&contactList, sortOrder);
            Q_EMIT contactsLoaded();
        });
}

void TAppForm::runOnWorker(std::function<void()> work, std::function<void()> done)
{
    // Each worker is kept until it has reported, so that a closing window can wait for
    // the ones still running.
    QThread *worker = QThread::create(std::move(work));
    m_workers.append(worker);
    connect(worker, &QThread::finished, this, [this, worker, done = std::move(done)] {
        m_workers.removeOne(worker);
        worker->deleteLater();
        done();
    });
    worker->start();
}

QString TAppForm::runStoreWork(const std::function<void(ContactStore &)> &work)
{
    QString error;
    waitForWorker([&work, &error, path = store.databasePath()] {
        ContactStore own(path);
        work(own);
        error = own.lastError();
    });
    return error;
}

void TAppForm::waitForWorker(const std::function<void()> &work)
{
    BusyCursor busy;
    QThread *worker = QThread::create(work);
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Work that outlasts a moment shows the progress bar running, unless an import
    // is showing its own progress there.
    bool barShown = false;
    QTimer showBar;
    showBar.setSingleShot(true);
    connect(&showBar, &QTimer::timeout, this, [this, &barShown] {
        if (ProgressBar1->isVisible())
            return;
        ProgressBar1->setRange(0, 0);
        ProgressBar1->show();
        barShown = true;
    });
    showBar.start(300);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    if (barShown) {
        ProgressBar1->hide();
        ProgressBar1->setRange(0, 100);
    }
}

void TAppForm::RefreshDatabase()
{
    runStoreWork([](ContactStore &own) { static_cast<void>(own.compact()); });
    filter.lastLetter.clear();
    LoadContacts();
}

void TAppForm::KisiSayisiGoster()
{
    setStatusText(fill(translateText(QStringLiteral("Number of Contacts: %s")), formatCount(contactList.size())));
}

void TAppForm::HarfDugmeSifirla()
{
    for (QPushButton *b : letterButtons) {
        QFont f = b->font();
        f.setBold(false);
        f.setPointSize(8);
        b->setFont(f);
    }
}

void TAppForm::DugmeFontDegistir(const QString &harf, QPushButton *dugme)
{
    HarfDugmeSifirla();
    if (filter.letter != harf) {
        QFont f = dugme->font();
        f.setBold(true);
        f.setPointSize(12);
        dugme->setFont(f);
    }
}

void TAppForm::letterClicked(int index)
{
    const QString harf = letterOf(index);
    DugmeFontDegistir(harf, letterButtons[index]);
    filter.letter = harf;
    LoadContacts();
}

void TAppForm::SearchBox1InvokeSearch()
{
    filter.letter.clear();
    filter.searchText = SearchBox1->text();
    LoadContacts();
}

void TAppForm::applySort(int mode)
{
    const SortOrder order = mode == 2 ? SortOrder::LastName : SortOrder::FullName;
    if (filter.sortOrder == order)
        return;
    filter.sortOrder = order;
    action(mode == 2 ? QStringLiteral("LastName1") : QStringLiteral("FullName1"))->setChecked(true);
    writeSetting(QStringLiteral("Sort"), mode == 2 ? QStringLiteral("LastName") : QStringLiteral("FullName"));
    HarfDugmeSifirla();
    filter.letter.clear();
    LoadContacts();
}

void TAppForm::FullName1Click()
{
    applySort(1);
}

void TAppForm::LastName1Click()
{
    applySort(2);
}

void TAppForm::setVCardVersion(const QString &version)
{
    action(QStringLiteral("vCard%1").arg(QString(version).remove(QLatin1Char('.'))))->setChecked(true);
    writeSetting(QStringLiteral("vCardVersion"), version);
}

void TAppForm::SelectAll1Click()
{
    m_suppressSelect = true;
    ListView1->selectAll();
    m_suppressSelect = false;
    KisiSayisiGoster();
}

void TAppForm::SelectAll2Click()
{
    SelectAll1Click();
    ListView1->setFocus();
}

void TAppForm::Splitter1Moved()
{
    // The book row and the search box share the list's column of the layout, so
    // they already end where the list ends; only a stale geometry needs a nudge.
    if (m_leftTop->width() != ListView1->width())
        m_leftTop->parentWidget()->layout()->activate();
}

void TAppForm::ListView1SelectItem()
{
    if (m_suppressSelect)
        return;
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    int first = rows.first().row();
    for (const QModelIndex &i : rows)
        first = std::min(first, i.row());
    activeContactNo = model->contactNo(first);
    LoadContactDetails();
    ListView1->viewport()->update();
}

void TAppForm::LoadContactDetails()
{
    BusyCursor busy;
    details->showValues(store.contactValues(activeBookNo, activeContactNo));
}

// ---- editing ------------------------------------------------------------------

void TAppForm::ButtonSaveClick()
{
    if (details->allTextsEmpty()) {
        m_prompts->beep();
        return;
    }
    qint64 number = activeContactNo;
    {
        BusyCursor busy;
        if (!store.saveContact(activeBookNo, &number, details->values())) {
            // Nothing typed is lost: the panel keeps its content for another try.
            m_prompts->notice(fill(translateText(QStringLiteral("The contact could not be saved: %s")),
                                   store.lastError()),
                              translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
            return;
        }
    }
    activeContactNo = number;
    LoadContacts();
}

void TAppForm::ButtonNewClick()
{
    details->clearFields();
    details->edit(InfoType::FirstName)->setFocus();
    m_suppressSelect = true;
    ListView1->clearSelection();
    m_suppressSelect = false;
    activeContactNo = 0;
}

bool TAppForm::deleteNumbers(const QVector<qint64> &numbers)
{
    bool ok = false;
    const QString error =
        runStoreWork([&, book = activeBookNo](ContactStore &own) { ok = own.deleteContacts(book, numbers); });
    if (!ok) {
        m_prompts->notice(fill(translateText(QStringLiteral("The contacts could not be deleted: %s")), error),
                          translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        return false;
    }
    RefreshDatabase();
    ButtonNew->click();
    return true;
}

void TAppForm::ButtonDeleteClick()
{
    if (activeContactNo <= 0) {
        m_prompts->beep();
        return;
    }
    const ContactValues stored = store.contactValues(activeBookNo, activeContactNo);
    const QString name = composeDisplayName(stored[InfoType::FirstName], stored[InfoType::MiddleName],
                                            stored[InfoType::LastName]);
    if (!m_prompts->confirm(translateText(QStringLiteral("Delete Contact?")) + QStringLiteral("\r\r") + name))
        return;
    deleteNumbers({activeContactNo});
}

void TAppForm::Delete1Click()
{
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    const qsizetype n = selected.size();
    if (n == 0)
        return;
    const QString question = n == 1 ? translateText(QStringLiteral("Delete Selected Contact?"))
                                    : fill(translateText(QStringLiteral("Delete Selected %s Contacts?")),
                                           QString::number(n));
    if (!m_prompts->confirm(question))
        return;
    QVector<int> rows;
    for (const QModelIndex &i : selected)
        rows.append(i.row());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QVector<qint64> numbers;
    for (int row : rows) {
        const qint64 no = model->contactNo(row);
        if (no > 0)
            numbers.append(no);
    }
    deleteNumbers(numbers);
}

void TAppForm::DeleteDuplicates1Click()
{
    // Folding and hashing every name of a large book takes a while; the worker reads a
    // snapshot, which a reload arriving meanwhile cannot pull away.
    const ContactList snapshot = contactList;
    QVector<int> positions;
    waitForWorker([&] { positions = findDuplicatePositions(snapshot); });
    if (positions.isEmpty()) {
        m_prompts->notice(translateText(QStringLiteral("No duplicate items found!")),
                          translateText(QStringLiteral("INFORMATION")), NoticeIcon::Information);
        return;
    }
    const qsizetype d = positions.size();
    const QString question = d == 1 ? translateText(QStringLiteral("Delete 1 Duplicate Contact?"))
                                    : fill(translateText(QStringLiteral("Delete %s Duplicate Contacts?")),
                                           QString::number(d));
    if (!m_prompts->confirm(question))
        return;
    QVector<qint64> numbers;
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        const qint64 no = snapshot.at(*it).id;
        if (no > 0)
            numbers.append(no);
    }
    deleteNumbers(numbers);
}

void TAppForm::EnabledYap()
{
    details->saveButton()->setEnabled(true);
    details->deleteButton()->setEnabled(true);
}

// ---- export -------------------------------------------------------------------

void TAppForm::Export1Click()
{
    const QAction *checked = m_versionGroup->checkedAction();
    const QString name = checked ? checked->objectName() : QStringLiteral("vCard40");
    DosyaKaydet(name == QLatin1String("vCard30")   ? ExportFormat::VCard30
                : name == QLatin1String("vCard21") ? ExportFormat::VCard21
                                                   : ExportFormat::VCard40);
}

void TAppForm::ExporttoCSV1Click()
{
    DosyaKaydet(ExportFormat::Csv);
}

void TAppForm::DosyaKaydet(ExportFormat format)
{
    const bool vcard = format != ExportFormat::Csv;
    const QString filter = vcard ? translateText(QStringLiteral("VCF Files (*.vcf)")) + QStringLiteral("|*.vcf")
                                 : translateText(QStringLiteral("CSV Files (*.csv)")) + QStringLiteral("|*.csv");
    const QString path = m_prompts->saveFileName(QString(), filter, vcard ? QStringLiteral("vcf") : QStringLiteral("csv"), true);
    if (path.isEmpty())
        return;
    // A snapshot: a reload while the window repaints cannot pull the list away.
    const ContactList snapshot = contactList;
    QString error;
    bool ok = false;
    // The worker posts its progress; the window shows it while it keeps painting.
    runStoreWork([&, book = activeBookNo](ContactStore &reader) {
        QElapsedTimer shown;
        shown.start();
        ok = exportContactList(reader, book, snapshot, format, ListSeparator, path, &error,
                            [&](qsizetype done, qsizetype total) {
                                if (shown.elapsed() < 50 && done < total)
                                    return;
                                shown.restart();
                                QMetaObject::invokeMethod(
                                    this, [this, done, total] { setStatusText(QStringLiteral("%1 / %2").arg(done).arg(total)); },
                                    Qt::QueuedConnection);
                            });
    });
    if (ok) {
        m_prompts->notice(translateText(QStringLiteral("Process completed!")) + QStringLiteral("\r\r") +
                              fill(translateText(QStringLiteral("Filename: %s")), QFileInfo(path).absoluteFilePath()),
                          translateText(QStringLiteral("SUCCESS")), NoticeIcon::Information);
    } else {
        m_prompts->notice(error, translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
    }
    setStatusText(QString());
}

// ---- vCard import -------------------------------------------------------------

void TAppForm::Import1Click()
{
    if (importRunning()) {
        importVCardFiles({});
        return;
    }
    const QStringList files = m_prompts->openFileNames(
        QString(), translateText(QStringLiteral("VCF File (*.vcf)")) + QStringLiteral("|*.vcf"));
    if (files.isEmpty())
        return;
    importVCardFiles(files);
}

void TAppForm::importVCardFiles(const QStringList &files)
{
    if (importRunning()) {
        m_prompts->notice(translateText(QStringLiteral("An import is already running. Please wait until it has finished.")),
                          translateText(QStringLiteral("Warning")), NoticeIcon::Warning);
        return;
    }
    // Only the cheap checks run here; reading and decoding the files (seconds for a
    // large one) happen on the converter's thread so that the window keeps painting.
    QStringList toRead;
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        if (fileSizeOf(file) == 0) {
            m_prompts->notice(translateText(QStringLiteral("The file is empty!")) + QStringLiteral("\r\r") +
                                  fill(translateText(QStringLiteral("Filename: %s")), file) + QStringLiteral("\r\r") +
                                  translateText(QStringLiteral("Verify that the file has not been corrupted and that the file extension matches the format of the file.")),
                              translateText(QStringLiteral("Warning")), NoticeIcon::Warning);
        }
        toRead.append(file);
        EnabledYap();
    }
    startConverter(std::move(toRead), ListSeparator);
}

void TAppForm::ProgressDegistir(int sayi)
{
    ProgressBar1->setValue(sayi);
}

void TAppForm::startConverter(QStringList files, QChar listSeparator)
{
    m_import = std::make_unique<ImportRun>();
    ProgressBar1->setVisible(true);
    setStatusText(translateText(QStringLiteral("Importing...")));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_import->timer.start();
    ProgressDegistir(0);

    // Parsing runs on its own thread; the store is only ever touched here, on the main thread.
    auto parsed = std::make_shared<QVector<ContactValues>>();
    auto error = std::make_shared<QString>();
    auto unreadable = std::make_shared<QStringList>();
    runOnWorker(
        [files = std::move(files), listSeparator, parsed, error, unreadable]() mutable {
            try {
                VCardReadResult result = readVCardFiles(files, listSeparator);
                *parsed = std::move(result.contacts);
                *unreadable = std::move(result.warnings);
            } catch (const std::exception &e) {
                *error = QString::fromLocal8Bit(e.what());
            }
        },
        [this, parsed, error, unreadable] {
            // A file that could not be read adds nothing; the others are imported.
            for (const QString &reason : std::as_const(*unreadable))
                m_prompts->notice(reason, translateText(QStringLiteral("WARNING")), NoticeIcon::Warning);
            if (!error->isEmpty()) {
                // MyThreadTerminate: the conversion ends here and says why.
                m_import->error = *error;
                m_prompts->notice(*error, QStringLiteral("ERROR"), NoticeIcon::Error);
                finishImport();
                return;
            }
            ProgressDegistir(20);
            startStoring(std::move(*parsed));
        });
}

void TAppForm::startStoring(QVector<ContactValues> contacts)
{
    // The storer of a previous CSV file is idle: its last batch has reported.
    m_import->storer = std::make_unique<ImportStorer>(store.databasePath(), std::move(contacts));
    connect(m_import->storer.get(), &ImportStorer::batchStored, this, &TAppForm::importBatchStored);
    storeNextImportBatch();
}

void TAppForm::storeNextImportBatch()
{
    if (m_import->storer->writer().atEnd()) {
        if (m_import->csv)
            finishCsvFile();
        else
            finishImport();
        return;
    }
    // The book active now receives the batch, as it would receive each card.
    m_import->storer->storeNextBatch(activeBookNo);
}

void TAppForm::importBatchStored()
{
    const ContactBatchWriter &writer = m_import->storer->writer();
    if (m_import->csv) {
        const qsizetype records = m_import->csvRecords;
        const qsizetype shown = writer.total() ? records * writer.done() / writer.total() : records;
        setStatusText(QStringLiteral("%1 / %2").arg(shown).arg(records));
        ProgressBar1->setValue(writer.total() ? int(100 * writer.done() / writer.total()) : 100);
    } else {
        const int step = int(std::nearbyint(60.0 * double(writer.done()) / double(writer.total())));
        if (step != m_import->lastStep) {
            m_import->lastStep = step;
            ProgressDegistir(step + 20);
        }
    }
    storeNextImportBatch();
}

void TAppForm::finishImport()
{
    ProgressDegistir(90);
    LoadContacts();
    QApplication::restoreOverrideCursor();
    ProgressDegistir(0);
    const QString elapsed = QLocale().toString(double(m_import->timer.elapsed()) / 1000.0, 'f', 3);
    ProgressBar1->hide();
    setStatusText(fill(translateText(QStringLiteral("Elapsed Time: %s sec")), elapsed));
    if (m_import->storer)
        reportUnstored(m_import->storer->writer());
    m_import.reset();
    Q_EMIT importFinished();
}

void TAppForm::reportUnstored(const ContactBatchWriter &writer)
{
    // An import never fails in silence: what the store refused is counted and named.
    if (writer.failed() == 0)
        return;
    m_prompts->notice(fill(translateText(QStringLiteral("%s contacts could not be stored.")),
                           QString::number(writer.failed())) +
                          QStringLiteral("\r\r") + writer.lastError(),
                      translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
}

void TAppForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0)
            files.append(path);
    }
    event->acceptProposedAction();
    // A drop runs a conversion even when it held no vCard file, as the list rebuild shows.
    QTimer::singleShot(0, this, [this, files] { importVCardFiles(files); });
}

// ---- CSV import ---------------------------------------------------------------

void TAppForm::ImportfromCSV1Click()
{
    if (importRunning()) {
        importVCardFiles({});
        return;
    }
    const QStringList files = m_prompts->openFileNames(
        QString(), translateText(QStringLiteral("CSV File (*.csv)")) + QStringLiteral("|*.csv"));
    if (files.isEmpty())
        return;
    m_import = std::make_unique<ImportRun>();
    m_import->csv = true;
    m_import->csvFiles = files;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    nextCsvFile();
}

void TAppForm::nextCsvFile()
{
    // Files that are not there are passed over; the command ends after the last one.
    while (!m_import->csvFiles.isEmpty() && !QFileInfo(m_import->csvFiles.constFirst()).isFile())
        m_import->csvFiles.removeFirst();
    if (m_import->csvFiles.isEmpty()) {
        endCsvImport();
        return;
    }
    CSVYukle(m_import->csvFiles.takeFirst());
}

void TAppForm::CSVYukle(const QString &fileName)
{
    // Reading and splitting a large file take seconds: they run on a worker thread.
    auto contacts = std::make_shared<QVector<ContactValues>>();
    auto records = std::make_shared<qsizetype>(0);
    auto error = std::make_shared<QString>();
    auto ok = std::make_shared<bool>(false);
    runOnWorker(
        [fileName, separator = ListSeparator, contacts, records, error, ok] {
            CsvReadResult result = readCsvFile(fileName, separator);
            *ok = result.warnings.isEmpty();
            *error = result.warnings.join(u'\n');
            *records = result.records;
            *contacts = std::move(result.contacts);
        },
        [this, contacts, records, error, ok] {
            if (!*ok) {
                // An unreadable file ends the command; the files before it stay imported.
                m_prompts->notice(*error, translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
                endCsvImport();
                return;
            }
            ProgressBar1->setValue(0);
            ProgressBar1->show();
            setStatusText(translateText(QStringLiteral("Importing...")));
            m_import->csvRecords = *records;
            startStoring(std::move(*contacts));
        });
}

void TAppForm::finishCsvFile()
{
    LoadContacts();
    ProgressBar1->hide();
    reportUnstored(m_import->storer->writer());
    nextCsvFile();
}

void TAppForm::endCsvImport()
{
    QApplication::restoreOverrideCursor();
    m_import.reset();
    Q_EMIT importFinished();
}

// ---- the rest of the menu -----------------------------------------------------

void TAppForm::ResettoDefaults1Click()
{
    if (!m_prompts->confirm(translateText(QStringLiteral("Restart Application?"))))
        return;
    QFile::remove(DataFolder + QLatin1String("settings.ini"));
    QCoreApplication::processEvents();
    QString error;
    if (!m_restart(DataFolder, &error))
        m_prompts->notice(error, translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
}

void TAppForm::Language1Click()
{
    LanguageDialog dialog(
        m_prompts,
        [this](const QString &fileName) {
            writeSetting(QStringLiteral("LanguageFile"), fileName);
            QCoreApplication::processEvents();
            QString error;
            if (!m_restart(DataFolder, &error)) {
                m_prompts->notice(error, translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
                return false;
            }
            return true;
        },
        QStringLiteral("https://kestrin.example/pennacard/translate"), this);
    dialog.exec();
}

void TAppForm::OnlineHelpClick()
{
    const QString page = findShippedPath(m_executableDir, QStringLiteral("help/index.html"));
    if (page.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        m_prompts->beep();
}

void TAppForm::AboutClick()
{
    m_prompts->notice(productName() + QStringLiteral(" ") + versionText() + QStringLiteral("\r") +
                          companyName() + QStringLiteral("\r\r") +
                          translateText(QStringLiteral("A desktop address book.")),
                      translateText(QStringLiteral("About...")), NoticeIcon::Information);
}
