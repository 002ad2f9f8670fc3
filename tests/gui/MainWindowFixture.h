#pragma once
// A main window on a fresh data folder, with scripted answers to every question.
#include "browse/ContactList.h"
#include "gui/AddressField.h"
#include "gui/ContactListModel.h"
#include "gui/DetailsPanel.h"
#include "gui/MainWindow.h"
#include "gui/PhotoBox.h"
#include "contact/PhotoCodec.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "testconfig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// Processes events until the condition holds (or five seconds pass).
inline bool waitUntil(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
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
        Translator::instance().reset();
    }

    // Starts the window and waits for the first load.
    void start(QChar separator = QLatin1Char(','))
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
        window = std::make_unique<TAppForm>(o);
        window->show();
        ASSERT_TRUE(waitUntil([this] { return window->statusTextValue().startsWith(QLatin1String("Number of Contacts")); }));
    }

    // Requests a reload and waits until it has run.
    void waitForLoad(const std::function<void()> &action)
    {
        QSignalSpy spy(window.get(), &TAppForm::contactsLoaded);
        action();
        ASSERT_TRUE(waitUntil([&spy] { return spy.count() > 0; }));
    }

    // Adds a contact straight into the store of the active book.
    qint64 addContact(const QString &first, const QString &middle, const QString &last,
                      qint64 book = 0)
    {
        ContactValues v;
        v[InfoType::FirstName] = first;
        v[InfoType::MiddleName] = middle;
        v[InfoType::LastName] = last;
        QVector<qint64> numbers;
        EXPECT_TRUE(window->store.addContacts(book ? book : window->activeBookNo, {v}, &numbers));
        return numbers.value(0);
    }

    QStringList captions() const
    {
        QStringList out;
        for (int r = 0; r < window->model->rowCount(); ++r)
            out.append(window->model->data(window->model->index(r)).toString());
        return out;
    }

    void trigger(const char *actionName)
    {
        QAction *a = window->action(QString::fromLatin1(actionName));
        ASSERT_NE(a, nullptr) << actionName;
        ASSERT_TRUE(a->isEnabled()) << actionName;
        a->trigger();
    }

    void selectRows(std::initializer_list<int> rows)
    {
        window->ListView1->clearSelection();
        for (int r : rows)
            window->ListView1->selectionModel()->select(window->model->index(r),
                                                        QItemSelectionModel::Select);
    }

    qint64 countRows(const char *sql);

    QTemporaryDir dir;
    QString dataFolder;
    ScriptedPrompts prompts;
    int restarts = 0;
    std::unique_ptr<TAppForm> window;
};
