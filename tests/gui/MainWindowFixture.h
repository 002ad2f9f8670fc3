#pragma once
// A main window on a fresh data folder, with scripted answers to every question. Tests
// find the window's widgets and actions by objectName and drive them as a person would.
#include "ScriptedPrompts.h"
#include "browse/ContactList.h"
#include "contact/PhotoCodec.h"
#include "gui/AddressField.h"
#include "gui/BackgroundRunner.h"
#include "gui/DetailsPanel.h"
#include "gui/MainWindow.h"
#include "gui/PhotoBox.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"
#include "testconfig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class MergeDuplicatesDialog;

// Lets the event loop run until the condition holds (or `ms` pass).
inline bool waitUntil(const std::function<bool()> &condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

// Runs what the last step set going to its end: the work of every background runner
// under `root` and the events it posts on its return. What has not happened then was
// not started, so a test may assert that it did not happen.
inline bool settle(QObject *root, int ms = 5000)
{
    const auto idle = [root] {
        QCoreApplication::sendPostedEvents();
        QList<BackgroundRunner *> runners = root->findChildren<BackgroundRunner *>();
        if (auto *own = qobject_cast<BackgroundRunner *>(root))
            runners.append(own);
        return std::none_of(runners.cbegin(), runners.cend(),
                            [](const BackgroundRunner *r) { return r->isBusy(); });
    };
    const bool done = QTest::qWaitFor(idle, ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return done;
}

class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dataFolder = dir.path() + QLatin1Char('/');
        Translator::instance().reset();
    }
    void TearDown() override
    {
        window.reset();
        m_store.reset();
        Translator::instance().reset();
    }

    StartupOptions options(QChar separator = QLatin1Char(','))
    {
        StartupOptions o;
        o.executableDir = QStringLiteral(PENNACARD_BIN_DIR);
        o.dataFolder = dataFolder;
        o.listSeparator = separator;
        o.prompts = &prompts;
        o.loadLanguage = false;
        o.restart = [this](const QString &, QString *) {
            ++restarts;
            return true;
        };
        return o;
    }

    // Starts the window and waits for the first load.
    void start(QChar separator = QLatin1Char(','))
    {
        window = std::make_unique<MainWindow>(options(separator));
        window->show();
        ASSERT_TRUE(waitUntil([this] {
            return window->statusTextValue().startsWith(QLatin1String("Number of Contacts"));
        }));
    }

    // See settle(): everything the window set going has run.
    void settleWindow() { ASSERT_TRUE(settle(window.get())); }

    // Requests a reload and waits until it has run.
    void waitForLoad(const std::function<void()> &action, int ms = 5000)
    {
        QSignalSpy spy(window.get(), &MainWindow::contactsLoaded);
        action();
        ASSERT_TRUE(waitUntil([&spy] { return spy.count() > 0; }, ms));
    }

    // The test's own connection to the window's store.
    ContactStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<ContactStore>(dataFolder + QLatin1String("books.db"));
        return *m_store;
    }

    // Adds a contact straight into the store of the active book.
    qint64 addContact(const QString &first, const QString &middle, const QString &last,
                      qint64 book = 0)
    {
        ContactValues v;
        v[InfoType::FirstName] = first;
        v[InfoType::MiddleName] = middle;
        v[InfoType::LastName] = last;
        QVector<qint64> ids;
        EXPECT_TRUE(store().addContacts(book ? book : window->activeBookId(), {v}, &ids));
        return ids.value(0);
    }

    QString storedValue(qint64 contactNo, const char *infoType)
    {
        return store().value(window->activeBookId(), contactNo, QString::fromLatin1(infoType));
    }

    template <typename T> T *child(const char *objectName) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(objectName));
        EXPECT_NE(found, nullptr) << objectName;
        return found;
    }
    QComboBox *bookCombo() const { return child<QComboBox>("bookCombo"); }
    QToolButton *toolButton(const char *name) const { return child<QToolButton>(name); }
    QLineEdit *searchEdit() const { return child<QLineEdit>("searchEdit"); }
    QListView *contactList() const { return child<QListView>("contactList"); }
    QPushButton *newButton() const { return child<QPushButton>("newContactButton"); }
    QProgressBar *progressBar() const { return child<QProgressBar>("progressBar"); }
    DetailsPanel *details() const { return child<DetailsPanel>("detailsPanel"); }
    QLineEdit *edit(InfoType type) const { return details()->edit(type); }
    // Letter buttons by position: 0..25 for A..Z, 26 for "#".
    QPushButton *letterButton(int index) const
    {
        const QString name = index < 26 ? QStringLiteral("letterButton") + QChar(u'A' + index)
                                        : QStringLiteral("letterButtonOther");
        return child<QPushButton>(name.toLatin1().constData());
    }

    QStringList captions() const
    {
        const QAbstractItemModel *model = contactList()->model();
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out.append(model->data(model->index(r, 0)).toString());
        return out;
    }

    QAction *action(const char *name) const { return child<QAction>(name); }

    // Triggers a menu action as a person would: only when it is there and enabled.
    void trigger(const char *actionName)
    {
        QAction *a = action(actionName);
        ASSERT_NE(a, nullptr) << actionName;
        ASSERT_TRUE(a->isEnabled()) << actionName;
        a->trigger();
    }

    // Exports through a menu action and waits until the export has ended.
    void exportWith(const char *actionName)
    {
        QSignalSpy finished(window.get(), &MainWindow::exportFinished);
        trigger(actionName);
        ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
    }

    void selectRows(std::initializer_list<int> rows)
    {
        contactList()->clearSelection();
        for (int r : rows)
            contactList()->selectionModel()->select(contactList()->model()->index(r, 0),
                                                    QItemSelectionModel::Select);
    }

    // Waits until `count` questions (or notices) have been shown.
    bool waitForQuestions(qsizetype count)
    {
        return waitUntil([&] { return prompts.questions().size() >= count; });
    }
    bool waitForNotices(qsizetype count)
    {
        return waitUntil([&] { return prompts.notices().size() >= count; });
    }

    // The merge dialog, once the search behind it has reported (null if it never shows).
    MergeDuplicatesDialog *waitForMergeDialog();

    qint64 countRows(const char *sql);
    void closeStore() { m_store.reset(); }

    QTemporaryDir dir;
    QString dataFolder;
    ScriptedPrompts prompts;
    int restarts = 0;
    std::unique_ptr<MainWindow> window;

private:
    std::unique_ptr<ContactStore> m_store;
};
