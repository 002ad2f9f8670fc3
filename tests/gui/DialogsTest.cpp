// The small windows: the message dialog, the book name window, the address window
// and its field, and the language window.
#include "gui/AddressDialog.h"
#include "gui/AddressField.h"
#include "gui/BookEditDialog.h"
#include "gui/Resources.h"
#include "gui/TranslateForm.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// Defined beside the Qt prompts: the dialog is built apart from its modal loop so
// that its keys and its close box can be driven here.
QMessageBox *buildMessageDialog(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons, const QString &caption,
                                const QStringList &buttonCaptions);
QMessageBox::StandardButton messageDialogResult(const QMessageBox *box);
QString QtFileFilter(const QString &filter);

namespace {

// Flags and icons live in the gui library's resources.
void ensureIcons()
{
    static const bool registered = (initPennacardResources(), true);
    (void)registered;
}

// Runs the box modally while `drive` acts on it from inside the loop; returns the result code.
QMessageBox::StandardButton runMessageDialog(QMessageBox *box, const std::function<void(QMessageBox *)> &drive)
{
    QTimer::singleShot(0, box, [box, drive] { drive(box); });
    box->exec();
    return messageDialogResult(box);
}

// The buttons as the user sees them, left to right.
QList<QAbstractButton *> buttonsLeftToRight(QMessageBox *box)
{
    QList<QAbstractButton *> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    return buttons;
}

// Whatever modal window opens next gets `drive` once it is up.
void whenModalOpens(const std::function<void(QWidget *)> &drive)
{
    QTimer::singleShot(0, qApp, [drive] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        drive(modal);
    });
}

} // namespace

TEST(DialogMessage, YesAndNoWithCaptionsKeysAndCloseBox)
{
    const QStringList captions{QStringLiteral("Evet"), QStringLiteral("Hayır")};
    struct Case {
        const char *name;
        std::function<void(QMessageBox *)> drive;
        QMessageBox::StandardButton expected;
    };
    const Case cases[] = {
        {"Enter", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, QMessageBox::Yes},
        {"keypad Enter", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Enter); }, QMessageBox::Yes},
        {"Escape", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); }, QMessageBox::No},
        {"close box", [](QMessageBox *b) { b->close(); }, QMessageBox::Cancel},
        {"left button", [](QMessageBox *b) { buttonsLeftToRight(b).at(0)->click(); }, QMessageBox::Yes},
        {"right button", [](QMessageBox *b) { buttonsLeftToRight(b).at(1)->click(); }, QMessageBox::No},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QMessageBox> box(buildMessageDialog(nullptr, QStringLiteral("Delete Contact?"),
                                                            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                                            QStringLiteral("Onay"), captions));
        EXPECT_EQ(runMessageDialog(box.get(), c.drive), c.expected) << c.name;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Onay"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        const QList<QAbstractButton *> shown = buttonsLeftToRight(box.get());
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown.at(0)->text(), captions.at(0)) << c.name;
        EXPECT_EQ(shown.at(1)->text(), captions.at(1)) << c.name;
    }
}

TEST(DialogMessage, DefaultAndEscapeFollowTheButtonSet)
{
    struct Case {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton onEnter;
        QMessageBox::StandardButton onEscape;
    };
    const Case cases[] = {
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
        {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok, QMessageBox::Ok, QMessageBox::No},
        {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Cancel},
    };
    for (const Case &c : cases) {
        for (const auto &[key, expected] : {std::pair{Qt::Key_Return, c.onEnter}, std::pair{Qt::Key_Escape, c.onEscape}}) {
            std::unique_ptr<QMessageBox> box(buildMessageDialog(nullptr, QStringLiteral("?"), QMessageBox::Warning,
                                                                c.buttons, QStringLiteral("c"), {}));
            const Qt::Key pressed = key;
            EXPECT_EQ(runMessageDialog(box.get(), [pressed](QMessageBox *b) { QTest::keyClick(b, pressed); }),
                      expected)
                << "buttons " << c.buttons.toInt() << " key " << pressed;
        }
    }
}

TEST(DialogMessage, ButtonsKeepTheFixedOrderAndCaptionsGoByPosition)
{
    // One caption for two buttons: the second keeps its stock caption.
    std::unique_ptr<QMessageBox> box(buildMessageDialog(nullptr, QStringLiteral("?"), QMessageBox::Question,
                                                        QMessageBox::Yes | QMessageBox::No, QStringLiteral("c"),
                                                        {QStringLiteral("Ja")}));
    QList<QAbstractButton *> shown = buttonsLeftToRight(box.get());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0)->text(), QStringLiteral("Ja"));
    EXPECT_EQ(shown.at(1)->text().remove(QLatin1Char('&')), QStringLiteral("No"));

    // Bits set in any order are laid out Yes, No, OK, Cancel, ...; spare captions are unused.
    box.reset(buildMessageDialog(nullptr, QStringLiteral("?"), QMessageBox::Information,
                                 QMessageBox::Close | QMessageBox::Cancel | QMessageBox::Ok | QMessageBox::No | QMessageBox::Yes, QStringLiteral("c"),
                                 {"1", "2", "3", "4", "5", "6", "7"}));
    box->show();
    QStringList texts;
    QList<QMessageBox::StandardButton> codes;
    for (QAbstractButton *button : buttonsLeftToRight(box.get()))
        texts.append(button->text());
    EXPECT_EQ(texts, (QStringList{"1", "2", "3", "4", "5"}));
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<QMessageBox> again(buildMessageDialog(
            nullptr, QStringLiteral("?"), QMessageBox::Information,
            QMessageBox::Close | QMessageBox::Cancel | QMessageBox::Ok | QMessageBox::No | QMessageBox::Yes, QStringLiteral("c"), {}));
        codes.append(runMessageDialog(again.get(), [i](QMessageBox *b) { buttonsLeftToRight(b).at(i)->click(); }));
    }
    EXPECT_EQ(codes, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Close}));
}

TEST(DialogMessage, CarriageReturnsBreakLinesAndTextIsNeverMarkup)
{
    std::unique_ptr<QMessageBox> box(buildMessageDialog(
        nullptr, QStringLiteral("Delete Address Book? (<b>Work</b>)\r\rThis action will delete 3 contacts."),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QStringLiteral("c"), {}));
    EXPECT_EQ(box->text(), QStringLiteral("Delete Address Book? (<b>Work</b>)\n\nThis action will delete 3 contacts."));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(DialogMessage, ConfirmIsTrueOnlyForYes)
{
    for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
        ScriptedPrompts prompts;
        prompts.setNextAnswer(answer);
        EXPECT_EQ(prompts.confirm(QStringLiteral("Delete Contact?")), answer == QMessageBox::Yes);
        ASSERT_EQ(prompts.questions().size(), 1);
        EXPECT_EQ(prompts.questions().at(0).text, QStringLiteral("Delete Contact?"));
        EXPECT_EQ(prompts.questions().at(0).caption, QStringLiteral("Confirmation"));
    }
    ScriptedPrompts unanswered;
    EXPECT_FALSE(unanswered.confirm(QStringLiteral("?")));
}

TEST(DialogMessage, WindowsStyleFiltersBecomeQtFilters)
{
    const std::pair<const char *, const char *> cases[] = {
        {"VCF File (*.vcf)|*.vcf", "VCF File (*.vcf)"},
        {"CSV File (*.csv)|*.csv", "CSV File (*.csv)"},
        {"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg", "JPEG Files (*.jpg *.jpeg)"},
        {"vCard|*.vcf;*.vcard|All|*.*", "vCard (*.vcf *.vcard);;All (*.*)"},
        {"Text (*.txt)", "Text (*.txt)"},
    };
    for (const auto &[windows, qt] : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(windows)), QString::fromUtf8(qt)) << windows;
}

TEST(DialogBookEdit, EnterInTheNameFieldConfirmsTheNameAsTyped)
{
    QPointer<BookEditDialog> dialog = new BookEditDialog;
    dialog->setMode(false, QString());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add"));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->size(), QSize(331, 89));
    QSignalSpy confirmed(dialog.data(), &BookEditDialog::nameConfirmed);
    dialog->show();
    QTest::keyClicks(dialog->Edit1, QStringLiteral(" Work "));
    QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).toString(), QStringLiteral(" Work "));
    QTRY_VERIFY(dialog.isNull()); // every name window is its own and goes away when closed
}

TEST(DialogBookEdit, EscapeAndCancelCloseWithoutAName)
{
    for (bool viaEscape : {true, false}) {
        QPointer<BookEditDialog> dialog = new BookEditDialog;
        dialog->setMode(true, QStringLiteral("Family"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Rename Address Book"));
        EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("Family"));
        QSignalSpy confirmed(dialog.data(), &BookEditDialog::nameConfirmed);
        dialog->show();
        if (viaEscape)
            QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
        else
            dialog->Button2->click();
        EXPECT_EQ(confirmed.size(), 0);
        QTRY_VERIFY(dialog.isNull());
    }
}

TEST(DialogAddress, LayoutAndTabOrder)
{
    TFormAddress dialog;
    EXPECT_EQ(dialog.size(), QSize(385, 256));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Address"));
    EXPECT_EQ(dialog.Labels[6]->text(), QStringLiteral("Country Name"));
    for (int i = 0; i < TFormAddress::PartCount; ++i)
        EXPECT_EQ(dialog.Fields[i]->geometry().topLeft(), QPoint(112, 8 + 32 * i)) << i;
    EXPECT_EQ(dialog.Button1->geometry(), QRect(112, 224, 130, 25));
    EXPECT_EQ(dialog.Button2->geometry(), QRect(247, 224, 130, 25));
    EXPECT_FALSE(dialog.Button1->isDefault());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.Fields[0]->setFocus();
    for (int i = 1; i < TFormAddress::PartCount; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), dialog.Fields[i]) << i;
    }
}

TEST(DialogAddress, FieldsFromTheKeptValueAndBack)
{
    struct Case {
        const char *kept;
        QStringList fields;
        const char *afterOk;
    };
    const Case cases[] = {
        {"PO Box 12;;1 Main St;Springfield;IL;62704;USA",
         {"PO Box 12", "", "1 Main St", "Springfield", "IL", "62704", "USA"},
         "PO Box 12;;1 Main St;Springfield;IL;62704;USA"},
        {"", {"", "", "", "", "", "", ""}, ";;;;;;"},
        {"a;b", {"a", "b", "", "", "", "", ""}, "a;b;;;;;"},
        {"1;2;3;4;5;6;7;8;9", {"1", "2", "3", "4", "5", "6", "7"}, "1;2;3;4;5;6;7"},
    };
    for (const Case &c : cases) {
        TFormAddress dialog;
        dialog.setAddressValue(QString::fromUtf8(c.kept));
        QStringList shown;
        for (const QLineEdit *field : dialog.Fields)
            shown.append(field->text());
        EXPECT_EQ(shown, c.fields) << c.kept;
        EXPECT_EQ(dialog.addressValue(), QString::fromUtf8(c.afterOk)) << c.kept;
    }
}

TEST(DialogAddress, OkReplacesTheKeptValueAndCancelEscapeKeepIt)
{
    const QString nine = QStringLiteral("1;2;3;4;5;6;7;8;9");
    struct Case {
        const char *name;
        std::function<void(TFormAddress *)> close;
        bool accepted;
    };
    const Case cases[] = {
        {"OK", [](TFormAddress *d) { d->Button1->click(); }, true},
        {"Cancel", [](TFormAddress *d) { d->Button2->click(); }, false},
        {"Escape", [](TFormAddress *d) { QTest::keyClick(d->Fields[2], Qt::Key_Escape); }, false},
        {"close box", [](TFormAddress *d) { d->close(); }, false},
        // No default button: Enter in a field leaves the window open.
        {"Enter then Cancel",
         [](TFormAddress *d) {
             QTest::keyClick(d->Fields[0], Qt::Key_Return);
             EXPECT_TRUE(d->isVisible());
             d->Button2->click();
         },
         false},
    };
    for (const Case &c : cases) {
        QString kept = nine;
        whenModalOpens([&c](QWidget *modal) {
            auto *dialog = qobject_cast<TFormAddress *>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->Fields[0]->setText(QStringLiteral("typed"));
            c.close(dialog);
        });
        EXPECT_EQ(TFormAddress::editAddress(nullptr, &kept), c.accepted) << c.name;
        EXPECT_EQ(kept, c.accepted ? QStringLiteral("typed;2;3;4;5;6;7") : nine) << c.name;
    }
}

TEST(DialogAddress, SemicolonTypedInAPartShiftsTheLaterParts)
{
    AddressField field;
    field.setKeptValue(QStringLiteral(";;1 Main St;Springfield;IL;62704;USA"));
    EXPECT_EQ(field.text(), QStringLiteral("1 Main St Springfield IL 62704 USA"));
    QSignalSpy changed(&field, &AddressField::keptValueChanged);

    whenModalOpens([](QWidget *modal) {
        auto *dialog = qobject_cast<TFormAddress *>(modal);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->Fields[1], QStringLiteral("Suite 5; Floor 2"));
        dialog->Button1->click();
    });
    field.ButtonEditAdr->trigger();
    EXPECT_EQ(field.keptValue(), QStringLiteral(";Suite 5; Floor 2;1 Main St;Springfield;IL;62704;USA"));
    EXPECT_EQ(changed.size(), 1);

    TFormAddress next;
    next.setAddressValue(field.keptValue());
    EXPECT_EQ(next.Fields[1]->text(), QStringLiteral("Suite 5"));
    EXPECT_EQ(next.Fields[2]->text(), QStringLiteral(" Floor 2"));
    EXPECT_EQ(next.Fields[3]->text(), QStringLiteral("1 Main St"));
    EXPECT_EQ(next.Fields[6]->text(), QStringLiteral("62704"));
}

TEST(DialogAddress, OpeningKeysOpenTheWindowAndTypeNothing)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Case cases[] = {
        {Qt::Key_0, Qt::NoModifier, true},         {Qt::Key_9, Qt::NoModifier, true},
        {Qt::Key_A, Qt::NoModifier, true},         {Qt::Key_Z, Qt::ShiftModifier, true},
        {Qt::Key_C, Qt::ControlModifier, true},    {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_Delete, Qt::NoModifier, true},    {Qt::Key_Backspace, Qt::NoModifier, true},
        {Qt::Key_Home, Qt::NoModifier, true},      {Qt::Key_End, Qt::ShiftModifier, true},
        {Qt::Key_Left, Qt::NoModifier, false},     {Qt::Key_Right, Qt::NoModifier, false},
        {Qt::Key_Up, Qt::NoModifier, false},       {Qt::Key_Down, Qt::NoModifier, false},
        {Qt::Key_Tab, Qt::NoModifier, false},      {Qt::Key_F2, Qt::NoModifier, false},
        {Qt::Key_Comma, Qt::NoModifier, false},    {Qt::Key_Semicolon, Qt::NoModifier, false},
        {Qt::Key_Minus, Qt::NoModifier, false},    {Qt::Key_5, Qt::KeypadModifier, false},
        {Qt::Key_Plus, Qt::KeypadModifier, false}, {Qt::Key_Return, Qt::NoModifier, false},
    };
    ensureIcons();
    QWidget window;
    auto *field = new AddressField(&window);
    auto *next = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int opened = 0;
    field->setEditor([&opened](QString *) {
        ++opened;
        return false;
    });
    for (const Case &c : cases) {
        field->setKeptValue(QStringLiteral("x;;1 Main St"));
        field->setFocus();
        field->setCursorPosition(3);
        opened = 0;
        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(opened, c.opens ? 1 : 0) << "key " << c.key;
        EXPECT_EQ(field->text(), QStringLiteral("x  1 Main St")) << "key " << c.key;
        EXPECT_EQ(field->keptValue(), QStringLiteral("x;;1 Main St"));
        if (c.opens) {
            EXPECT_EQ(field->cursorPosition(), 3) << "swallowed key moved the cursor: " << c.key;
        }
    }
    // Keys that pass do what they do in any field.
    field->setFocus();
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(field->cursorPosition(), 4);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
}

TEST(DialogAddress, FieldShowsOneLineAndAnnouncesOnlyRealChanges)
{
    AddressField field;
    EXPECT_TRUE(field.isReadOnly());
    field.setKeptValue(QStringLiteral("PO Box 12;;1 Main St;Springfield;IL;62704;USA"));
    EXPECT_EQ(field.text(), QStringLiteral("PO Box 12  1 Main St Springfield IL 62704 USA"));
    QSignalSpy changed(&field, &AddressField::keptValueChanged);

    QString answer;
    bool accept = false;
    field.setEditor([&](QString *value) {
        if (accept)
            *value = answer;
        return accept;
    });
    field.ButtonEditAdrClick(); // cancelled
    EXPECT_EQ(changed.size(), 0);
    accept = true;
    answer = field.keptValue();
    field.ButtonEditAdrClick(); // OK without a change
    EXPECT_EQ(changed.size(), 0);
    answer = QStringLiteral(";;;;;;");
    field.ButtonEditAdrClick();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral(";;;;;;"));
    EXPECT_EQ(field.keptValue(), QStringLiteral(";;;;;;"));
    EXPECT_EQ(field.text(), QString());
}

namespace {

// A Languages folder of the test's own, loaded as the running language.
class DialogLanguage : public ::testing::Test
{
protected:
    void SetUp() override { ensureIcons(); }
    void TearDown() override { Translator::instance().reset(); }

    QString languagesFolder() const { return m_dir.path() + QStringLiteral("/Languages"); }

    void writeLanguage(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(languagesFolder());
        QFile file(languagesFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void load(const QString &requested) { Translator::instance().LoadLanguage(requested, languagesFolder(), 1033); }

    std::unique_ptr<TTranslateForm> makeForm()
    {
        return std::make_unique<TTranslateForm>(
            &m_prompts,
            [this](const QString &fileName) {
                m_stored.append(fileName);
                return true;
            },
            QStringLiteral("https://example.org/translate"));
    }

    static QStringList entries(const TTranslateForm &form)
    {
        QStringList list;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            list.append(form.ComboBox1->itemText(i));
        return list;
    }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    QStringList m_stored;
};

} // namespace

TEST_F(DialogLanguage, WithoutLanguagesFolderOnlyEnglish)
{
    load(QString());
    auto form = makeForm();
    EXPECT_EQ(form->size(), QSize(622, 227));
    EXPECT_EQ(entries(*form), QStringList{QStringLiteral("English")});
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("English"));
    EXPECT_EQ(form->RichEdit1->toPlainText(), QStringLiteral("Kestrin"));
    EXPECT_EQ(form->Label3->toolTip(), QStringLiteral("https://example.org/translate"));
    form->Button1->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(m_prompts.questions().isEmpty());
    EXPECT_TRUE(m_stored.isEmpty());
}

TEST_F(DialogLanguage, EntriesSortedAndTheLoadedOneSelected)
{
    writeLanguage(QStringLiteral("Turkish.lang.txt"), "{OK}Tamam\n");
    writeLanguage(QStringLiteral("German.lang.txt"), "{OK}OK\n");
    writeLanguage(QStringLiteral("French.lang.txt"), "{OK}OK\n");
    load(QStringLiteral("German.lang.txt"));
    auto form = makeForm();
    EXPECT_EQ(entries(*form), (QStringList{"English", "French", "German", "Turkish"}));
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("German"));
    EXPECT_EQ(form->LanguageAtOpen, QStringLiteral("German"));
}

TEST_F(DialogLanguage, TranslatorBoxOneNamePerLine)
{
    struct Case {
        const char *file;
        QByteArray content;
        const char *shown;
    };
    const Case cases[] = {
        {"German", "{OK}OK\r\n{INFO:Translated By}Anna Berg, Jo Kim\r\n", "Anna Berg\nJo Kim"},
        {"French", "\xEF\xBB\xBF{INFO:Translated By}Zo\xC3\xA9 Martin\n", "Zo\xC3\xA9 Martin"},
        {"Dutch", "{OK}OK\n", "INFO:Translated By"},
        {"Czech", "{INFO:Translated By}\n", ""},
    };
    for (const Case &c : cases)
        writeLanguage(QString::fromUtf8(c.file) + QStringLiteral(".lang.txt"), c.content);
    load(QString());
    auto form = makeForm();
    for (const Case &c : cases) {
        form->ComboBox1->setCurrentText(QString::fromUtf8(c.file));
        EXPECT_EQ(form->RichEdit1->toPlainText(), QString::fromUtf8(c.shown)) << c.file;
    }
    // A file that went away after the window opened leaves the box empty.
    QFile::remove(languagesFolder() + QStringLiteral("/German.lang.txt"));
    form->ComboBox1->setCurrentText(QStringLiteral("English"));
    form->ComboBox1->setCurrentText(QStringLiteral("German"));
    EXPECT_EQ(form->RichEdit1->toPlainText(), QString());
}

TEST_F(DialogLanguage, TranslatorBoxMenuSelectsAndCopies)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}Anna Berg,Jo Kim\n");
    load(QStringLiteral("German.lang.txt"));
    auto form = makeForm();
    EXPECT_TRUE(form->RichEdit1->isReadOnly());
    EXPECT_EQ(form->RichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form->SelectAll1->text(), QStringLiteral("Select All"));
    form->SelectAll1->trigger();
    EXPECT_EQ(form->RichEdit1->textCursor().selectedText(), QStringLiteral("Anna Berg\u2029Jo Kim"));
    QApplication::clipboard()->clear();
    form->Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Anna Berg\nJo Kim"));
}

TEST_F(DialogLanguage, AnotherEntryAsksAndNoKeepsTheWindow)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}A\n");
    load(QString());
    auto form = makeForm();
    form->show();
    form->ComboBox1->setCurrentText(QStringLiteral("German"));
    m_prompts.setNextAnswers({QMessageBox::No, QMessageBox::Cancel});
    form->Button1->click();
    form->Button1->click();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(m_prompts.questions().size(), 2);
    EXPECT_EQ(m_prompts.questions().at(1).text, QStringLiteral("Restart Application?"));
    EXPECT_EQ(m_prompts.questions().at(1).caption, QStringLiteral("Confirmation"));
    EXPECT_TRUE(m_stored.isEmpty());

    m_prompts.setNextAnswers({QMessageBox::Yes});
    form->Button1->click();
    EXPECT_EQ(m_stored, QStringList{QStringLiteral("German.lang.txt")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), TTranslateForm::RestartRequested);
}

TEST_F(DialogLanguage, BackToEnglishStoresEnglishFileName)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{Language}Sprache\n{INFO:Translated By}A\n");
    load(QStringLiteral("German.lang.txt"));
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sprache"));
    form->ComboBox1->setCurrentText(QStringLiteral("English"));
    m_prompts.setNextAnswers({QMessageBox::Yes});
    form->Button1->click();
    EXPECT_EQ(m_stored, QStringList{QStringLiteral("English.lang.txt")});
}

TEST_F(DialogLanguage, RestartThatCannotBeArrangedClosesWithoutRestart)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}A\n");
    load(QString());
    TTranslateForm form(&m_prompts, [](const QString &) { return false; }, QString());
    form.ComboBox1->setCurrentText(QStringLiteral("German"));
    m_prompts.setNextAnswers({QMessageBox::Yes});
    form.Button1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(DialogLanguage, EscapeClosesAndStoresNothing)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}A\n");
    load(QString());
    for (const char *from : {"ComboBox1", "Button1", "RichEdit1"}) {
        auto form = makeForm();
        form->show();
        form->ComboBox1->setCurrentText(QStringLiteral("German"));
        QWidget *target = form->findChild<QWidget *>(QString::fromLatin1(from));
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible()) << from;
        EXPECT_EQ(form->result(), QDialog::Rejected) << from;
    }
    EXPECT_TRUE(m_prompts.questions().isEmpty());
    EXPECT_TRUE(m_stored.isEmpty());
}

TEST(DialogLanguageFlags, EntriesWithoutAFlagDrawXx)
{
    ensureIcons();
    const std::pair<const char *, const char *> cases[] = {
        {"English", "english"}, {"German", "de"}, {"PortugueseBrazil", "br"}, {"Hindi", "in"},
        {"Klingon", "xx"},      {"german", "xx"}, {"", "xx"},
    };
    for (const auto &[entry, image] : cases)
        EXPECT_EQ(FlagItemDelegate::FlagImageName(QString::fromUtf8(entry)), QString::fromUtf8(image)) << entry;

    // What the delegate paints at the row's left is that picture.
    auto drawnFlag = [](const QString &entry) {
        QComboBox combo;
        combo.addItem(entry);
        FlagItemDelegate delegate;
        QStyleOptionViewItem option;
        option.initFrom(combo.view());
        option.rect = QRect(0, 0, 200, FlagItemDelegate::ItemHeight);
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, combo.model()->index(0, 0));
        painter.end();
        return image.copy(0, 0, FlagItemDelegate::FlagSize + 4, FlagItemDelegate::ItemHeight);
    };
    EXPECT_EQ(drawnFlag(QStringLiteral("Klingon")), drawnFlag(QStringLiteral("Elvish")));
    EXPECT_NE(drawnFlag(QStringLiteral("Klingon")), drawnFlag(QStringLiteral("German")));
    FlagItemDelegate delegate;
    QComboBox combo;
    combo.addItem(QStringLiteral("German"));
    QStyleOptionViewItem option;
    option.initFrom(combo.view());
    EXPECT_EQ(delegate.sizeHint(option, combo.model()->index(0, 0)).height(), 18);
}
