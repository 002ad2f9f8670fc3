// The small windows: the message dialog, the book name window, the address window
// and its field, the language window, and how each of them and the details panel
// lay out their labels in every shipped language.
#include "ScriptedPrompts.h"
#include "gui/AddressDialog.h"
#include "gui/AddressField.h"
#include "gui/BookEditDialog.h"
#include "gui/ConnectServerDialog.h"
#include "gui/CsvColumnsDialog.h"
#include "gui/DetailsPanel.h"
#include "gui/FlagItemDelegate.h"
#include "gui/LanguageDialog.h"
#include "gui/PhotoBox.h"
#include "gui/Resources.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "testconfig.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// Defined beside the Qt prompts: the dialog is built apart from its modal loop so
// that its keys and its close box can be driven here.
QMessageBox *buildMessageDialog(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons, const QString &caption,
                                const QStringList &buttonCaptions,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Maps a finished box to the StandardButton the tests compare. It is paired with
// buildMessageDialog() and used after exec() returns.
QMessageBox::StandardButton messageDialogResult(const QMessageBox *box);

namespace
{

// Flags and icons live in the gui library's resources.
void ensureIcons()
{
    // A function-local static is initialised once per process, and C++ makes that first run
    // thread-safe. The comma expression runs the resource registration and yields true, so calling
    // ensureIcons() from many tests registers only once.
    static const bool registered = (initPennacardResources(), true);
    (void)registered;
}

// Runs the box modally while `drive` acts on it from inside the loop; returns the result code.
QMessageBox::StandardButton runMessageDialog(QMessageBox *box,
                                             const std::function<void(QMessageBox *)> &drive)
{
    // The drive call is queued before exec() because exec() blocks until the box closes. With zero
    // delay it runs on the first turn of the modal loop. The box is the timer's context, so the
    // call is dropped if the box is gone.
    QTimer::singleShot(0, box, [box, drive] { drive(box); });
    box->exec();
    // Read after exec() has returned. Every drive in these tests closes the box, which is what
    // lets exec() return.
    return messageDialogResult(box);
}

// The buttons as the user sees them, left to right.
QList<QAbstractButton *> buttonsLeftToRight(QMessageBox *box)
{
    // buttons() is not in screen order. Sorting by each button's origin mapped into the box gives
    // the left-to-right order a user sees.
    QList<QAbstractButton *> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    return buttons;
}

// A widget that a window must hold under this objectName; the test fails when it does not.
template <typename T> T *child(const QObject *parent, const char *name)
{
    // findChild searches all descendants. A missing widget records a non-fatal failure naming the
    // child and the parent's object name, and returns null so the caller can decide whether to
    // stop.
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no " << name << " in " << qPrintable(parent->objectName());
    return found;
}

// Goes through the child named buttonBox. The result is null when that box, or the asked-for
// button in it, is missing.
QPushButton *dialogButton(const QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = child<QDialogButtonBox>(dialog, "buttonBox");
    return box ? box->button(which) : nullptr;
}

// The address window's fields, top down, which is the order of the stored parts.
const char *const kAddressFields[AddressDialog::PartCount] = {
    "poBoxEdit",  "extendedAddressEdit", "streetEdit",  "cityEdit",
    "regionEdit", "postalCodeEdit",      "countryEdit",
};

// part indexes kAddressFields directly, so it must lie in 0..PartCount-1. Part 2 is the street and
// part 6 the country.
QLineEdit *addressField(const QWidget *dialog, int part)
{
    return child<QLineEdit>(dialog, kAddressFields[part]);
}

// Whatever modal window opens next gets `drive` once it is up.
void whenModalOpens(const std::function<void(QWidget *)> &drive)
{
    // Queued on the application before the caller opens a modal window, so it runs inside that
    // window's loop. activeModalWidget() then returns the new window. The ASSERT inside ends only
    // this lambda.
    QTimer::singleShot(0, qApp, [drive] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        drive(modal);
    });
}

} // namespace

TEST(DialogMessage, YesAndNoWithCaptionsKeysAndCloseBox)
{
    // The captions replace the stock button texts by position: the first for Yes, the second for
    // No.
    const QStringList captions{QStringLiteral("Evet"), QStringLiteral("Hayır")};
    struct Case {
        const char *name;
        std::function<void(QMessageBox *)> drive;
        QMessageBox::StandardButton expected;
    };
    // Return and keypad Enter both answer Yes, the default. Escape answers No. The close box gives
    // Cancel, a code neither button carries. Clicks by screen position check that the left button
    // is Yes.
    const Case cases[] = {
        {"Enter", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, QMessageBox::Yes},
        {"keypad Enter", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Enter); },
         QMessageBox::Yes},
        {"Escape", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); }, QMessageBox::No},
        {"close box", [](QMessageBox *b) { b->close(); }, QMessageBox::Cancel},
        {"left button", [](QMessageBox *b) { buttonsLeftToRight(b).at(0)->click(); },
         QMessageBox::Yes},
        {"right button", [](QMessageBox *b) { buttonsLeftToRight(b).at(1)->click(); },
         QMessageBox::No},
    };
    for (const Case &c : cases) {
        // A fresh box is built for each case, because running it to its end closes it.
        std::unique_ptr<QMessageBox> box(buildMessageDialog(
            nullptr, QStringLiteral("Delete Contact?"), QMessageBox::Question,
            QMessageBox::Yes | QMessageBox::No, QStringLiteral("Onay"), captions));
        EXPECT_EQ(runMessageDialog(box.get(), c.drive), c.expected) << c.name;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Onay"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        // The buttons still exist after exec(), so order and captions are checked on the closed
        // box.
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
        // When a case gives no default, NoButton leaves the choice to the button set.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    const QMessageBox::StandardButtons saveQuestion =
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    // For example, Yes|No answers Enter with Yes unless No is the given default;
    // Save|Discard|Cancel answers Escape with Cancel; Yes|No|Ok answers Enter with Ok and Escape
    // with No; a lone Ok answers both keys with Ok; Abort|Retry|Cancel answers Enter with Retry.
    const Case cases[] = {
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
        // A question that destroys: Enter answers No.
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No, QMessageBox::No},
        {saveQuestion, QMessageBox::Save, QMessageBox::Cancel},
        {saveQuestion, QMessageBox::Discard, QMessageBox::Cancel, QMessageBox::Discard},
        // A default the set does not hold falls back to the usual choice.
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No,
         QMessageBox::Cancel},
        {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok, QMessageBox::Ok, QMessageBox::No},
        {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Ok,
         QMessageBox::Ok, QMessageBox::Ok},
        {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry,
         QMessageBox::Cancel},
    };
    for (const Case &c : cases) {
        // Each case is run twice on new boxes, once with Return and once with Escape, each against
        // its own expected answer.
        for (const auto &[key, expected] :
             {std::pair{Qt::Key_Return, c.onEnter}, std::pair{Qt::Key_Escape, c.onEscape}}) {
            std::unique_ptr<QMessageBox> box(
                buildMessageDialog(nullptr, QStringLiteral("?"), QMessageBox::Warning, c.buttons,
                                   QStringLiteral("c"), {}, c.defaultButton));
            // The key is copied into a plain variable because a structured binding cannot be
            // captured by a lambda before C++20.
            const Qt::Key pressed = key;
            EXPECT_EQ(runMessageDialog(box.get(),
                                       [pressed](QMessageBox *b) { QTest::keyClick(b, pressed); }),
                      expected)
                << "buttons " << c.buttons.toInt() << " key " << pressed;
        }
    }
}

TEST(DialogMessage, ButtonsKeepTheFixedOrderAndCaptionsGoByPosition)
{
    // One caption for two buttons: the second keeps its stock caption.
    std::unique_ptr<QMessageBox> box(buildMessageDialog(
        nullptr, QStringLiteral("?"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
        QStringLiteral("c"), {QStringLiteral("Ja")}));
    QList<QAbstractButton *> shown = buttonsLeftToRight(box.get());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0)->text(), QStringLiteral("Ja"));
    // Stock captions can carry '&' for a mnemonic, so it is removed before comparing with "No".
    EXPECT_EQ(shown.at(1)->text().remove(QLatin1Char('&')), QStringLiteral("No"));

    // Bits set in any order are laid out Yes, No, OK, Cancel, ...; spare captions are unused.
    box.reset(buildMessageDialog(nullptr, QStringLiteral("?"), QMessageBox::Information,
                                 QMessageBox::Close | QMessageBox::Cancel | QMessageBox::Ok |
                                     QMessageBox::No | QMessageBox::Yes,
                                 QStringLiteral("c"), {"1", "2", "3", "4", "5", "6", "7"}));
    // Shown so the layout places the buttons before their positions are read.
    box->show();
    QStringList texts;
    QList<QMessageBox::StandardButton> codes;
    for (QAbstractButton *button : buttonsLeftToRight(box.get()))
        texts.append(button->text());
    // Seven captions for five buttons: the first five go, in order, to Yes, No, OK, Cancel and
    // Close as laid out. The two spare captions are never used.
    EXPECT_EQ(texts, (QStringList{"1", "2", "3", "4", "5"}));
    // A separate box per position is clicked, and its result code recorded, so the list maps each
    // position left to right to its answer.
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<QMessageBox> again(
            buildMessageDialog(nullptr, QStringLiteral("?"), QMessageBox::Information,
                               QMessageBox::Close | QMessageBox::Cancel | QMessageBox::Ok |
                                   QMessageBox::No | QMessageBox::Yes,
                               QStringLiteral("c"), {}));
        codes.append(runMessageDialog(
            again.get(), [i](QMessageBox *b) { buttonsLeftToRight(b).at(i)->click(); }));
    }
    EXPECT_EQ(codes, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No,
                                                         QMessageBox::Ok, QMessageBox::Cancel,
                                                         QMessageBox::Close}));
}

TEST(DialogMessage, CarriageReturnsBreakLinesAndTextIsNeverMarkup)
{
    std::unique_ptr<QMessageBox> box(buildMessageDialog(
        nullptr,
        QStringLiteral("Delete Address Book? (<b>Work</b>)\n\nThis action will delete 3 contacts."),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QStringLiteral("c"), {}));
    // The text is kept as given, with "\n" breaks and the tags untouched. The plain-text format
    // below makes <b> show as characters rather than bold.
    EXPECT_EQ(box->text(),
              QStringLiteral(
                  "Delete Address Book? (<b>Work</b>)\n\nThis action will delete 3 contacts."));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(DialogMessage, ConfirmIsTrueOnlyForYes)
{
    for (QMessageBox::StandardButton answer :
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
        // A fresh ScriptedPrompts per answer keeps questions() to the single question asked in
        // this round.
        ScriptedPrompts prompts;
        prompts.setNextAnswer(answer);
        // confirm() is true only when the scripted answer is Yes. Each question records its text,
        // caption, button set and default.
        EXPECT_EQ(prompts.confirm(QStringLiteral("Delete Contact?")), answer == QMessageBox::Yes);
        ASSERT_EQ(prompts.questions().size(), 1);
        EXPECT_EQ(prompts.questions().at(0).text, QStringLiteral("Delete Contact?"));
        EXPECT_EQ(prompts.questions().at(0).caption, QStringLiteral("Confirmation"));
        EXPECT_EQ(prompts.questions().at(0).buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(prompts.questions().at(0).defaultButton, QMessageBox::Yes);
    }
    ScriptedPrompts destructive;
    // With No passed as the default, it is recorded, and with no answer queued the result is
    // false.
    EXPECT_FALSE(destructive.confirm(QStringLiteral("Delete?"), QMessageBox::No));
    EXPECT_EQ(destructive.questions().at(0).defaultButton, QMessageBox::No);
    ScriptedPrompts unanswered;
    // A prompt with no queued answer confirms nothing.
    EXPECT_FALSE(unanswered.confirm(QStringLiteral("?")));
}

TEST(DialogBookName, EnterInTheNameFieldConfirmsTheNameAsTyped)
{
    // QPointer turns null once the dialog is deleted, which lets the test see that closing frees
    // the window.
    QPointer<BookEditDialog> dialog = new BookEditDialog;
    dialog->setMode(false, QString());
    EXPECT_EQ(dialog->objectName(), QStringLiteral("bookNameDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add"));
    EXPECT_FALSE(dialog->isModal());
    QSignalSpy confirmed(dialog.data(), &BookEditDialog::nameConfirmed);
    dialog->show();
    QLineEdit *name = child<QLineEdit>(dialog, "bookNameEdit");
    ASSERT_NE(name, nullptr);
    // The name is passed on exactly as typed, leading and trailing spaces included.
    QTest::keyClicks(name, QStringLiteral(" Work "));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).toString(), QStringLiteral(" Work "));
    // QTRY_VERIFY keeps processing events, where deferred deletions run, until the pointer is null
    // or its time runs out.
    QTRY_VERIFY(dialog.isNull()); // every name window is its own and goes away when closed
}

TEST(DialogBookName, EscapeAndCancelCloseWithoutAName)
{
    for (bool viaEscape : {true, false}) {
        QPointer<BookEditDialog> dialog = new BookEditDialog;
        // Rename mode titles the window for renaming and fills the field with the current name,
        // which bookName() also reports.
        dialog->setMode(true, QStringLiteral("Family"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Rename address book"));
        EXPECT_TRUE(dialog->isRenameMode());
        QLineEdit *name = child<QLineEdit>(dialog, "bookNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Family"));
        EXPECT_EQ(dialog->bookName(), QStringLiteral("Family"));
        QSignalSpy confirmed(dialog.data(), &BookEditDialog::nameConfirmed);
        dialog->show();
        if (viaEscape)
            QTest::keyClick(name, Qt::Key_Escape);
        else
            dialogButton(dialog, QDialogButtonBox::Cancel)->click();
        // Neither Escape nor Cancel may emit a name. Either way the dialog must still delete
        // itself.
        EXPECT_EQ(confirmed.size(), 0);
        QTRY_VERIFY(dialog.isNull());
    }
}

TEST(DialogAddress, CaptionsOkDefaultAndTabOrder)
{
    AddressDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("addressDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Address"));
    const QLabel *country = child<QLabel>(&dialog, "countryLabel");
    ASSERT_NE(country, nullptr);
    EXPECT_EQ(country->text(), QStringLiteral("Country Name"));
    // The country label's buddy must be part 6, the last stored part.
    EXPECT_EQ(country->buddy(), addressField(&dialog, 6));
    EXPECT_EQ(dialogButton(&dialog, QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialogButton(&dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // OK only becomes the default button once the dialog is shown and active, so the check waits
    // for activation.
    EXPECT_TRUE(dialogButton(&dialog, QDialogButtonBox::Ok)->isDefault());
    // The fields stand in stored order, top down, and Tab walks them in that order.
    for (int i = 1; i < AddressDialog::PartCount; ++i)
        EXPECT_LT(addressField(&dialog, i - 1)->y(), addressField(&dialog, i)->y()) << i;
    addressField(&dialog, 0)->setFocus();
    // From the first field, each Tab must land on the next stored part, matching the top-down
    // order checked just above.
    for (int i = 1; i < AddressDialog::PartCount; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), addressField(&dialog, i)) << i;
    }
}

TEST(DialogAddress, FieldsFromTheKeptValueAndBack)
{
    struct Case {
        const char *kept;
        QStringList fields;
        const char *afterOk;
    };
    // Values are split on ';' into seven parts. For example, "" gives seven empty fields and
    // ";;;;;;" (six separators), "a;b" is padded with five empty parts, and nine parts lose the
    // last two.
    const Case cases[] = {
        {"PO Box 12;;1 Main St;Springfield;IL;62704;USA",
         {"PO Box 12", "", "1 Main St", "Springfield", "IL", "62704", "USA"},
         "PO Box 12;;1 Main St;Springfield;IL;62704;USA"},
        {"", {"", "", "", "", "", "", ""}, ";;;;;;"},
        {"a;b", {"a", "b", "", "", "", "", ""}, "a;b;;;;;"},
        {"1;2;3;4;5;6;7;8;9", {"1", "2", "3", "4", "5", "6", "7"}, "1;2;3;4;5;6;7"},
    };
    for (const Case &c : cases) {
        AddressDialog dialog;
        // Reading the value back without editing shows how it is normalised to exactly seven
        // parts.
        dialog.setAddressValue(QString::fromUtf8(c.kept));
        QStringList shown;
        for (int i = 0; i < AddressDialog::PartCount; ++i)
            shown.append(addressField(&dialog, i)->text());
        EXPECT_EQ(shown, c.fields) << c.kept;
        EXPECT_EQ(dialog.addressValue(), QString::fromUtf8(c.afterOk)) << c.kept;
    }
}

TEST(DialogAddress, OkReplacesTheKeptValueAndCancelEscapeKeepIt)
{
    const QString nine = QStringLiteral("1;2;3;4;5;6;7;8;9");
    struct Case {
        const char *name;
        std::function<void(QWidget *)> close;
        bool accepted;
    };
    const Case cases[] = {
        {"OK", [](QWidget *d) { dialogButton(d, QDialogButtonBox::Ok)->click(); }, true},
        {"Cancel", [](QWidget *d) { dialogButton(d, QDialogButtonBox::Cancel)->click(); }, false},
        {"Escape", [](QWidget *d) { QTest::keyClick(addressField(d, 2), Qt::Key_Escape); }, false},
        {"close box", [](QWidget *d) { d->close(); }, false},
        // OK is the default button: Enter in any field confirms.
        {"Enter", [](QWidget *d) { QTest::keyClick(addressField(d, 4), Qt::Key_Return); }, true},
    };
    for (const Case &c : cases) {
        // The kept value is reset for every case. It has nine parts, so an accepted edit also
        // trims it to seven.
        QString kept = nine;
        // The driver is queued before editAddress(), which blocks in the dialog's modal loop until
        // a close path from the table ends it.
        whenModalOpens([&c](QWidget *modal) {
            auto *dialog = qobject_cast<AddressDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            addressField(dialog, 0)->setText(QStringLiteral("typed"));
            c.close(dialog);
        });
        // editAddress() returns whether the dialog was accepted, and replaces the kept value only
        // then: "typed" becomes part 0.
        EXPECT_EQ(AddressDialog::editAddress(nullptr, &kept), c.accepted) << c.name;
        EXPECT_EQ(kept, c.accepted ? QStringLiteral("typed;2;3;4;5;6;7") : nine) << c.name;
    }
}

// "Queen St" typed into the address line: the Q opens the window and waits in the street
// field with the cursor after it, so the rest of the typing follows it.
TEST(DialogAddress, ACharacterTypedInTheLineStartsTheStreet)
{
    struct Case {
        const char *kept;
        char typed;
        const char *more;  // typed once the window is open
        const char *after; // the kept value after OK
    };
    // Each case gives the kept value, the opening key, the text typed afterwards and the expected
    // value. For example, ',' after "Main St" gives "Main St, 5", so the key is added at the
    // street's end rather than replacing it.
    const Case cases[] = {
        {"", 'Q', "ueen St", ";;Queen St;;;;"},
        {"PO Box 7;;;Springfield;IL;62704;USA", '1', " Main St",
         "PO Box 7;;1 Main St;Springfield;IL;62704;USA"},
        {";;Main St;;;;", ',', " 5", ";;Main St, 5;;;;"},
    };
    ensureIcons();
    // The field sits in a shown, active window so the key click reaches it.
    QWidget window;
    auto *field = new AddressField(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        field->setKeptValue(QString::fromUtf8(c.kept));
        field->setFocus();
        bool streetHasFocus = false;
        bool selected = true;
        // The inner zero-delay call waits one more loop turn after the dialog opened, so its focus
        // has settled. Capturing by reference is sound because the key click below does not return
        // until accept() ends the modal loop.
        whenModalOpens([&](QWidget *modal) {
            // Once the window has settled its focus.
            QTimer::singleShot(0, modal, [&, modal] {
                QLineEdit *street = addressField(modal, 2);
                // The street must have focus with the cursor after its text and nothing selected,
                // so later typing is appended.
                streetHasFocus = modal->focusWidget() == street &&
                                 street->cursorPosition() == int(street->text().size());
                selected = street->hasSelectedText();
                QTest::keyClicks(modal->focusWidget(), QString::fromUtf8(c.more));
                static_cast<QDialog *>(modal)->accept();
            });
        });
        // The key click opens the dialog and returns only after the queued code has typed the rest
        // and accepted it.
        QTest::keyClick(field, c.typed);
        EXPECT_TRUE(streetHasFocus);
        EXPECT_FALSE(selected);
        EXPECT_EQ(field->keptValue(), QString::fromUtf8(c.after));
    }
}

TEST(DialogAddress, SemicolonTypedInAPartShiftsTheLaterParts)
{
    AddressField field;
    field.setKeptValue(QStringLiteral(";;1 Main St;Springfield;IL;62704;USA"));
    // The line joins the parts with single spaces and shows no leading space for the two empty
    // leading parts.
    EXPECT_EQ(field.text(), QStringLiteral("1 Main St Springfield IL 62704 USA"));
    QSignalSpy changed(&field, &AddressField::keptValueChanged);

    whenModalOpens([](QWidget *modal) {
        auto *dialog = qobject_cast<AddressDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // A ';' typed inside a part is stored as is, so it becomes a separator in the kept value.
        QTest::keyClicks(addressField(dialog, 1), QStringLiteral("Suite 5; Floor 2"));
        dialogButton(dialog, QDialogButtonBox::Ok)->click();
    });
    // The address action is found under the same object name as the pencil button used below.
    QAction *pencil = child<QAction>(&field, "addressButton");
    ASSERT_NE(pencil, nullptr);
    pencil->trigger();
    EXPECT_EQ(field.keptValue(),
              QStringLiteral(";Suite 5; Floor 2;1 Main St;Springfield;IL;62704;USA"));
    EXPECT_EQ(changed.size(), 1);

    AddressDialog next;
    next.setAddressValue(field.keptValue());
    // Read again, the ';' splits part 1 into "Suite 5" and " Floor 2", every later part moves down
    // one place, and with only seven parts kept the postal code ends up as the country.
    EXPECT_EQ(addressField(&next, 1)->text(), QStringLiteral("Suite 5"));
    EXPECT_EQ(addressField(&next, 2)->text(), QStringLiteral(" Floor 2"));
    EXPECT_EQ(addressField(&next, 3)->text(), QStringLiteral("1 Main St"));
    EXPECT_EQ(addressField(&next, 6)->text(), QStringLiteral("62704"));
}
TEST(DialogAddress, OpeningKeysOpenTheWindowAndTypeNothing)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    // Digits, letters, Space, Delete, Backspace, Home, Ctrl+C, Shift+End, punctuation and keypad
    // keys open the editor. Arrows, Tab, F2 and Return pass through to the field.
    const Case cases[] = {
        {Qt::Key_0, Qt::NoModifier, true},        {Qt::Key_9, Qt::NoModifier, true},
        {Qt::Key_A, Qt::NoModifier, true},        {Qt::Key_Z, Qt::ShiftModifier, true},
        {Qt::Key_C, Qt::ControlModifier, true},   {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_Delete, Qt::NoModifier, true},   {Qt::Key_Backspace, Qt::NoModifier, true},
        {Qt::Key_Home, Qt::NoModifier, true},     {Qt::Key_End, Qt::ShiftModifier, true},
        {Qt::Key_Left, Qt::NoModifier, false},    {Qt::Key_Right, Qt::NoModifier, false},
        {Qt::Key_Up, Qt::NoModifier, false},      {Qt::Key_Down, Qt::NoModifier, false},
        {Qt::Key_Tab, Qt::NoModifier, false},     {Qt::Key_F2, Qt::NoModifier, false},
        {Qt::Key_Comma, Qt::NoModifier, true},    {Qt::Key_Semicolon, Qt::NoModifier, true},
        {Qt::Key_Minus, Qt::NoModifier, true},    {Qt::Key_5, Qt::KeypadModifier, true},
        {Qt::Key_Plus, Qt::KeypadModifier, true}, {Qt::Key_Return, Qt::NoModifier, false},
    };
    ensureIcons();
    QWidget window;
    auto *field = new AddressField(&window);
    // A second line edit after the field gives Tab somewhere to go.
    auto *next = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int opened = 0;
    // The editor is replaced by a counter that returns false, as a cancelled dialog would, so no
    // window opens.
    field->setEditor([&opened](QString *) {
        ++opened;
        return false;
    });
    for (const Case &c : cases) {
        field->setKeptValue(QStringLiteral("x;;1 Main St"));
        field->setFocus();
        // The cursor starts at 3 each time, so a swallowed key can be seen not to move it.
        field->setCursorPosition(3);
        opened = 0;
        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(opened, c.opens ? 1 : 0) << "key " << c.key;
        // Neither the shown line nor the kept value may change for any key: the opening key types
        // nothing.
        EXPECT_EQ(field->text(), QStringLiteral("x  1 Main St")) << "key " << c.key;
        EXPECT_EQ(field->keptValue(), QStringLiteral("x;;1 Main St"));
        if (c.opens) {
            EXPECT_EQ(field->cursorPosition(), 3) << "swallowed key moved the cursor: " << c.key;
        }
    }
    // Keys that pass do what they do in any field.
    field->setFocus();
    field->setCursorPosition(3);
    // Keys that pass through keep their usual effect: Right moves the cursor from 3 to 4, and Tab
    // moves focus to the next edit.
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
    // The editor writes the answer back only when accepting, as the real dialog's OK would.
    field.setEditor([&](QString *value) {
        if (accept)
            *value = answer;
        return accept;
    });
    // A cancelled edit emits no keptValueChanged.
    field.editAddress(); // cancelled
    EXPECT_EQ(changed.size(), 0);
    accept = true;
    answer = field.keptValue();
    // Accepting the same value also emits nothing: only a real change is announced.
    field.editAddress(); // OK without a change
    EXPECT_EQ(changed.size(), 0);
    answer = QStringLiteral(";;;;;;");
    // The pencil button beside the line opens the same editor.
    QToolButton *pencil = child<QToolButton>(&field, "addressButton");
    ASSERT_NE(pencil, nullptr);
    // Clicking the pencil runs the same editor. Its all-empty answer is announced once and shows
    // as an empty line.
    pencil->click();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral(";;;;;;"));
    EXPECT_EQ(field.keptValue(), QStringLiteral(";;;;;;"));
    EXPECT_EQ(field.text(), QString());
}

namespace
{

// A Languages folder of the test's own, loaded as the running language.
class DialogLanguage : public ::testing::Test
{
protected:
    // Registers the resources before any dialog in these tests is built.
    void SetUp() override { ensureIcons(); }
    // The Translator is a single shared instance, so each test resets it to keep a loaded language
    // from reaching the next test.
    void TearDown() override { Translator::instance().reset(); }

    // The folder sits inside the fixture's temporary directory, which is removed along with the
    // fixture.
    QString languagesFolder() const { return m_dir.path() + QStringLiteral("/Languages"); }

    // Creates the folder on demand. The file is closed, and its content written out, when the
    // QFile goes out of scope.
    void writeLanguage(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(languagesFolder());
        QFile file(languagesFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void load(const QString &requested)
    {
        // Passing an empty name loads no file, which these tests treat as the built-in English.
        Translator::instance().loadLanguage(requested, languagesFolder(), 1033);
    }

    // The second argument is the storing callback. It records each file name it is given and
    // reports success, so m_stored shows what the dialog asked to store.
    std::unique_ptr<LanguageDialog> makeForm()
    {
        return std::make_unique<LanguageDialog>(
            &m_prompts,
            [this](const QString &fileName) {
                m_stored.append(fileName);
                return true;
            },
            QStringLiteral("https://example.org/translate"));
    }

    // The lookup helpers return null, with a recorded failure, when the named widget is missing.
    static QComboBox *combo(const LanguageDialog &form)
    {
        return child<QComboBox>(&form, "languageCombo");
    }
    static QPlainTextEdit *translators(const LanguageDialog &form)
    {
        return child<QPlainTextEdit>(&form, "translatorsEdit");
    }
    static QPushButton *ok(const LanguageDialog &form)
    {
        return dialogButton(&form, QDialogButtonBox::Ok);
    }

    // The drop-down's texts in display order.
    static QStringList entries(const LanguageDialog &form)
    {
        QStringList list;
        for (int i = 0; i < combo(form)->count(); ++i)
            list.append(combo(form)->itemText(i));
        return list;
    }

    // m_dir is declared first, so it is destroyed last, after every other member.
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    QStringList m_stored;
};

} // namespace

TEST_F(DialogLanguage, WithoutLanguagesFolderOnlyEnglish)
{
    load(QString());
    // Without a folder the list holds only English, the translator box shows the built-in name,
    // and OK with no change asks nothing and stores nothing.
    auto form = makeForm();
    EXPECT_EQ(form->objectName(), QStringLiteral("languageDialog"));
    EXPECT_EQ(entries(*form), QStringList{QStringLiteral("English")});
    EXPECT_EQ(combo(*form)->currentText(), QStringLiteral("English"));
    EXPECT_EQ(translators(*form)->toPlainText(), QStringLiteral("Kestrin"));
    EXPECT_EQ(child<QLabel>(form.get(), "contributeLink")->toolTip(),
              QStringLiteral("https://example.org/translate"));
    ok(*form)->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->restartArranged());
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
    // Each by its own name, sorted by it; the file's name stays with the entry.
    EXPECT_EQ(entries(*form),
              (QStringList{"Deutsch", "English", "Fran\u00e7ais", "T\u00fcrk\u00e7e"}));
    EXPECT_EQ(combo(*form)->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(form->selectedLanguage(), QStringLiteral("German"));
    EXPECT_EQ(form->languageAtOpen(), QStringLiteral("German"));
}

TEST_F(DialogLanguage, TranslatorBoxOneNamePerLine)
{
    struct Case {
        const char *file;
        QByteArray content;
        const char *shown;
    };
    // Commas split the names one per line and CRLF endings are accepted. A file without the tag
    // shows the tag's key itself, and an empty value shows nothing.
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
        // An entry is selected by the base name kept in its data, and the translator box is filled
        // from the file at that moment.
        combo(*form)->setCurrentIndex(combo(*form)->findData(QString::fromUtf8(c.file)));
        EXPECT_EQ(translators(*form)->toPlainText(), QString::fromUtf8(c.shown)) << c.file;
    }
    // A file that went away after the window opened leaves the box empty.
    QFile::remove(languagesFolder() + QStringLiteral("/German.lang.txt"));
    // Selecting another entry and then German again makes the box read the deleted file once more,
    // which leaves it empty.
    combo(*form)->setCurrentIndex(combo(*form)->findData(QStringLiteral("English")));
    combo(*form)->setCurrentIndex(combo(*form)->findData(QStringLiteral("German")));
    EXPECT_EQ(translators(*form)->toPlainText(), QString());
}

TEST_F(DialogLanguage, TranslatorBoxMenuSelectsAndCopies)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}Anna Berg,Jo Kim\n");
    load(QStringLiteral("German.lang.txt"));
    auto form = makeForm();
    QPlainTextEdit *box = translators(*form);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    QAction *selectAll = child<QAction>(form.get(), "selectAllAction");
    QAction *copy = child<QAction>(form.get(), "copyAction");
    ASSERT_TRUE(selectAll && copy);
    EXPECT_EQ(selectAll->text(), QStringLiteral("Select All"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    selectAll->trigger();
    // The selection shows a U+2029 paragraph separator between lines, while the copied clipboard
    // text below has "\n".
    EXPECT_EQ(box->textCursor().selectedText(), QStringLiteral("Anna Berg\u2029Jo Kim"));
    // The clipboard is cleared first, so text left there from before cannot pass the check.
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Anna Berg\nJo Kim"));
}

TEST_F(DialogLanguage, AnotherEntryAsksAndNoKeepsTheWindow)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}A\n");
    load(QString());
    auto form = makeForm();
    form->show();
    combo(*form)->setCurrentIndex(combo(*form)->findData(QStringLiteral("German")));
    // Two clicks take two answers. Neither No nor Cancel stores anything or closes the window.
    m_prompts.setNextAnswers({QMessageBox::No, QMessageBox::Cancel});
    ok(*form)->click();
    ok(*form)->click();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(m_prompts.questions().size(), 2);
    EXPECT_EQ(m_prompts.questions().at(1).text, QStringLiteral("Restart Application?"));
    EXPECT_EQ(m_prompts.questions().at(1).caption, QStringLiteral("Confirmation"));
    EXPECT_TRUE(m_stored.isEmpty());

    // Yes stores the chosen file's name, closes the window as accepted and reports the restart as
    // arranged.
    m_prompts.setNextAnswers({QMessageBox::Yes});
    ok(*form)->click();
    EXPECT_EQ(m_stored, QStringList{QStringLiteral("German.lang.txt")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->restartArranged());
}

TEST_F(DialogLanguage, RestartQuestionInTheLanguageChosen)
{
    writeLanguage(QStringLiteral("German.lang.txt"),
                  "{INFO:Translated By}A\n{Restart Application?}Anwendung neu starten?\n"
                  "{Confirmation}Best\xC3\xA4tigung\n{Yes}Ja\n{No}Nein\n");
    writeLanguage(QStringLiteral("Turkish.lang.txt"), "{INFO:Translated By}B\n");
    load(QString());
    auto form = makeForm();
    struct Case {
        const char *file;
        const char *question;
        const char *caption;
    };
    // A file without the texts asks in English.
    const Case cases[] = {{"German", "Anwendung neu starten?", "Best\xC3\xA4tigung"},
                          {"Turkish", "Restart Application?", "Confirmation"}};
    for (const Case &c : cases) {
        combo(*form)->setCurrentIndex(combo(*form)->findData(QString::fromUtf8(c.file)));
        // Answering No keeps the window open for the next case and stores nothing.
        m_prompts.setNextAnswers({QMessageBox::No});
        ok(*form)->click();
        ASSERT_FALSE(m_prompts.questions().isEmpty());
        EXPECT_EQ(m_prompts.questions().last().text, QString::fromUtf8(c.question)) << c.file;
        EXPECT_EQ(m_prompts.questions().last().caption, QString::fromUtf8(c.caption)) << c.file;
    }
    EXPECT_TRUE(m_stored.isEmpty());
}

TEST_F(DialogLanguage, CancelClosesAndStoresNothing)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}A\n");
    load(QString());
    auto form = makeForm();
    form->show();
    combo(*form)->setCurrentIndex(combo(*form)->findData(QStringLiteral("German")));
    QPushButton *cancel = dialogButton(form.get(), QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(m_prompts.questions().isEmpty());
    EXPECT_TRUE(m_stored.isEmpty());
}

TEST_F(DialogLanguage, BackToEnglishStoresEnglishFileName)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{Language}Sprache\n{INFO:Translated By}A\n");
    load(QStringLiteral("German.lang.txt"));
    auto form = makeForm();
    // The title comes from the loaded German file's Language entry.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sprache"));
    combo(*form)->setCurrentIndex(combo(*form)->findData(QStringLiteral("English")));
    m_prompts.setNextAnswers({QMessageBox::Yes});
    ok(*form)->click();
    // Choosing English stores "English.lang.txt" even though no such file was written.
    EXPECT_EQ(m_stored, QStringList{QStringLiteral("English.lang.txt")});
}

TEST_F(DialogLanguage, RestartThatCannotBeArrangedClosesWithoutRestart)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}A\n");
    load(QString());
    LanguageDialog form(
        &m_prompts, [](const QString &) { return false; }, QString());
    combo(form)->setCurrentIndex(combo(form)->findData(QStringLiteral("German")));
    m_prompts.setNextAnswers({QMessageBox::Yes});
    ok(form)->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.restartArranged());
}

TEST_F(DialogLanguage, EscapeClosesAndStoresNothing)
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}A\n");
    load(QString());
    // Each entry names a widget to hold focus when Escape is pressed. A fresh form is made for
    // each one, since Escape closes it.
    const std::pair<const char *, std::function<QWidget *(const LanguageDialog &)>> targets[] = {
        {"drop-down", [](const LanguageDialog &f) -> QWidget * { return combo(f); }},
        {"OK button", [](const LanguageDialog &f) -> QWidget * { return ok(f); }},
        {"translator box", [](const LanguageDialog &f) -> QWidget * { return translators(f); }},
    };
    for (const auto &[from, find] : targets) {
        auto form = makeForm();
        form->show();
        combo(*form)->setCurrentIndex(combo(*form)->findData(QStringLiteral("German")));
        QWidget *target = find(*form);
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
    // Base names map to flag image names, and the match is case-sensitive: "german" falls to "xx"
    // like unknown or empty names.
    const std::pair<const char *, const char *> cases[] = {
        {"English", "english"},
        {"German", "de"},
        {"PortugueseBrazil", "br"},
        {"Hindi", "in"},
        {"Klingon", "xx"},
        {"german", "xx"},
        {"", "xx"},
    };
    for (const auto &[entry, image] : cases)
        EXPECT_EQ(FlagItemDelegate::flagImageName(QString::fromUtf8(entry)),
                  QString::fromUtf8(image))
            << entry;

    // What the delegate paints at the row's left is that picture.
    auto drawnFlag = [](const QString &entry, const QVariant &file = QVariant()) {
        QComboBox combo;
        combo.addItem(entry, file);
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
    // Two unknown names draw the same picture, which differs from German's. A display name with
    // "German" as data draws the German flag, so the data decides the flag.
    EXPECT_EQ(drawnFlag(QStringLiteral("Klingon")), drawnFlag(QStringLiteral("Elvish")));
    EXPECT_NE(drawnFlag(QStringLiteral("Klingon")), drawnFlag(QStringLiteral("German")));
    // The language window shows "Deutsch" and keeps the file's name "German" with it.
    EXPECT_EQ(drawnFlag(QStringLiteral("Deutsch"), QStringLiteral("German")),
              drawnFlag(QStringLiteral("German")));
    FlagItemDelegate delegate;
    QComboBox combo;
    combo.addItem(QStringLiteral("German"));
    QStyleOptionViewItem option;
    option.initFrom(combo.view());
    // The row height the delegate asks for is checked as 18.
    EXPECT_EQ(delegate.sizeHint(option, combo.model()->index(0, 0)).height(), 18);
}

TEST(DetailsPanelNames, FieldsGoByTheNamesTheWindowTestsUse)
{
    ensureIcons();
    ScriptedPrompts prompts;
    DetailsPanel panel(&prompts);
    EXPECT_EQ(panel.objectName(), QStringLiteral("detailsPanel"));
    const std::pair<InfoType, const char *> edits[] = {
        {InfoType::FirstName, "firstNameEdit"}, {InfoType::MiddleName, "middleNameEdit"},
        {InfoType::LastName, "lastNameEdit"},   {InfoType::Organization, "organizationEdit"},
        {InfoType::Phone1, "cellPhoneEdit"},    {InfoType::Phone2, "homePhoneEdit"},
        {InfoType::Phone3, "workPhoneEdit"},    {InfoType::Email1, "email1Edit"},
        {InfoType::Email2, "email2Edit"},       {InfoType::Email3, "email3Edit"},
        {InfoType::Email4, "email4Edit"},       {InfoType::Email5, "email5Edit"},
        {InfoType::Website, "webSiteEdit"},     {InfoType::Birthday, "birthdayEdit"},
    };
    // Each InfoType must map to the field with that object name, which is how the window tests
    // find the fields.
    for (const auto &[type, name] : edits) {
        QLineEdit *field = child<QLineEdit>(&panel, name);
        EXPECT_NE(field, nullptr);
        EXPECT_EQ(panel.edit(type), field) << name;
    }
    EXPECT_EQ(child<AddressField>(&panel, "addressField"), panel.address());
    EXPECT_EQ(child<QPlainTextEdit>(&panel, "notesEdit"), panel.notes());
    EXPECT_EQ(child<PhotoBox>(&panel, "photoBox"), panel.photo());
    EXPECT_EQ(child<QLabel>(&panel, "ageLabel"), panel.ageLabel());
    EXPECT_EQ(child<QPushButton>(&panel, "saveButton"), panel.saveButton());
    EXPECT_EQ(child<QPushButton>(&panel, "deleteButton"), panel.deleteButton());
    EXPECT_EQ(child<QMenu>(&panel, "photoMenu"), panel.photoMenu());
    EXPECT_EQ(panel.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(panel.deleteButton()->text(), QStringLiteral("Delete"));
    // The photo menu's three commands, in this order and with these captions.
    QStringList menu;
    // Entries are listed as objectName=text, so both the names and the captions, in menu order,
    // are compared at once.
    for (const QAction *action : panel.photoMenu()->actions())
        menu.append(action->objectName() + QLatin1Char('=') + action->text());
    EXPECT_EQ(menu, (QStringList{"clearPhotoAction=Clear Image", "loadPhotoAction=Load Image...",
                                 "savePhotoAction=Save Image..."}));
}

namespace
{

// The language files that ship with the program, in the repository's data folder.
QStringList shippedLanguageFiles()
{
    // The shipped folder is found through PENNACARD_SOURCE_DIR from the build. Only files are
    // listed, sorted by name.
    return QDir(QStringLiteral(PENNACARD_SOURCE_DIR "/data/Languages"))
        .entryList({QStringLiteral("*.lang.txt")}, QDir::Files, QDir::Name);
}

// Every caption drawn whole and at the window's normal size: no label narrower or
// lower than its text needs, no button narrower than its caption, no smaller font.
void expectEveryCaptionWhole(const QWidget *window, const QString &where)
{
    // The application font's point size is the floor for every label and button font.
    const qreal normalSize = QFontInfo(QApplication::font()).pointSizeF();
    int labels = 0;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        // Hidden or empty labels are skipped. The count lets a window with nothing checked fail
        // further down.
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        ++labels;
        // A link is measured by the words it shows, not its markup.
        const QString shown = label->textFormat() == Qt::RichText
                                  ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                  : label->text();
        const QString what = where + QLatin1Char(' ') + label->objectName() +
                             QStringLiteral(" \"") + shown + QLatin1Char('"');
        // A label must be at least its size hint, and its contents rectangle at least as wide as
        // its text's advance.
        EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(what);
        EXPECT_GE(label->height(), label->sizeHint().height()) << qPrintable(what);
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(shown))
            << qPrintable(what);
        EXPECT_GE(QFontInfo(label->font()).pointSizeF(), normalSize) << qPrintable(what);
    }
    EXPECT_GT(labels, 0) << qPrintable(where);
    for (const QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << qPrintable(
                where + QStringLiteral(" button \"") + button->text() + QLatin1Char('"'));
            EXPECT_GE(QFontInfo(button->font()).pointSizeF(), normalSize);
        }
    }
    // A title bar shows the title (often in bold) beside its icon and close box: the window
    // is wide enough for both, and the title short enough to read at a glance.
    if (window->isWindow()) {
        QFont bold = window->font();
        bold.setBold(true);
        const QString title = window->windowTitle();
        // The window must fit the bold title plus four line heights for the icon and buttons. For
        // example, a 120 px title with 16 px lines needs at least 184 px.
        EXPECT_GE(window->width(),
                  QFontMetrics(bold).horizontalAdvance(title) + 4 * window->fontMetrics().height())
            << qPrintable(where + QStringLiteral(" window title \"") + title + QLatin1Char('"'));
        // Titles longer than 30 characters fail.
        EXPECT_LE(title.size(), 30) << qPrintable(where + QStringLiteral(" window title"));
    }
    // Only a QGroupBox passed in directly is checked for its title's width; for other widgets
    // qobject_cast gives null.
    if (const auto *group = qobject_cast<const QGroupBox *>(window)) {
        EXPECT_GE(group->width(), group->fontMetrics().horizontalAdvance(group->title()))
            << qPrintable(where + QStringLiteral(" title"));
    }
}

class DialogLayout : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        ensureIcons();
        Translator &translator = Translator::instance();
        // A non-empty language name must resolve to a file. Otherwise the run would quietly check
        // English under another name.
        translator.loadLanguage(GetParam(), QStringLiteral(PENNACARD_SOURCE_DIR "/data/Languages"),
                                1033);
        if (!GetParam().isEmpty()) {
            ASSERT_FALSE(translator.languageFilePath().isEmpty()) << qPrintable(GetParam());
        }
    }
    void TearDown() override { Translator::instance().reset(); }

    // Shows the window at the size its layout gives it, then at the least it allows.
    static void showAndCheck(QWidget *window, const QString &where)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << qPrintable(where);
        expectEveryCaptionWhole(window, where);
        // The second check runs at minimumSizeHint. processEvents() lets the layout apply the new
        // size before labels are measured.
        window->resize(window->minimumSizeHint());
        QCoreApplication::processEvents();
        expectEveryCaptionWhole(window, where + QStringLiteral(" at its smallest"));
    }

    // Used in failure messages; an empty parameter is reported as English.
    QString language() const
    {
        return GetParam().isEmpty() ? QStringLiteral("English") : GetParam();
    }

    ScriptedPrompts m_prompts;
};

} // namespace

TEST_P(DialogLayout, DetailsPanelShowsEveryLabelWholeAtTheNormalFont)
{
    DetailsPanel panel(&m_prompts);
    // The age shows too, beside the birthday.
    panel.edit(InfoType::Birthday)->setText(QStringLiteral("1980-05-01"));
    ASSERT_TRUE(panel.ageLabel()->isVisibleTo(&panel));
    showAndCheck(&panel, language() + QStringLiteral(" details panel"));
    // The labels stand in one column and every field starts right of the longest.
    const int fieldsLeft = panel.edit(InfoType::FirstName)->x();
    for (const QLabel *label : panel.findChildren<QLabel *>()) {
        if (label->buddy()) {
            EXPECT_LE(label->geometry().right(), fieldsLeft) << qPrintable(label->text());
        }
    }
}

TEST_P(DialogLayout, DialogsShowEveryLabelWholeAtTheNormalFont)
{
    // Each entry builds one dialog in the current language. The question box takes its texts
    // through translateText().
    const std::pair<const char *, std::function<QDialog *()>> dialogs[] = {
        {"address window", [] { return new AddressDialog; }},
        {"add book window",
         [] {
             auto *d = new BookEditDialog;
             d->setMode(false, QString());
             return d;
         }},
        {"rename book window",
         [] {
             auto *d = new BookEditDialog;
             d->setMode(true, QStringLiteral("Family"));
             return d;
         }},
        {"language window",
         [this] {
             return new LanguageDialog(&m_prompts, {},
                                       QStringLiteral("https://example.org/translate"));
         }},
        {"CSV columns window",
         [] {
             return new CsvColumnsDialog(
                 QStringLiteral("friends.csv"),
                 {QStringLiteral("Given Name"), QStringLiteral("Handynummer"),
                  QStringLiteral("Lieblingsfarbe")},
                 {{QStringLiteral("Anna"), QStringLiteral("0151 222"), QStringLiteral("blau")}},
                 {1, 2}, {}, false);
         }},
        {"connect window", [] { return new ConnectServerDialog; }},
        {"question",
         [] {
             return buildMessageDialog(
                 nullptr, QStringLiteral("?"), QMessageBox::Question,
                 QMessageBox::Yes | QMessageBox::No, translateText(QStringLiteral("Confirmation")),
                 {translateText(QStringLiteral("Yes")), translateText(QStringLiteral("No"))});
         }},
        {"CSV columns window for a first row of unknown names",
         [] {
             return new CsvColumnsDialog(QStringLiteral("friends.csv"),
                                         {QStringLiteral("Rufname"), QStringLiteral("Handynummer")},
                                         {{QStringLiteral("Anna"), QStringLiteral("0151 222")}},
                                         {0, 1}, {}, true);
         }},
    };
    for (const auto &[name, make] : dialogs) {
        std::unique_ptr<QDialog> dialog(make());
        // The unique_ptr is the only owner. A dialog that deleted itself on close would otherwise
        // be freed a second time.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        showAndCheck(dialog.get(), language() + QLatin1Char(' ') + QString::fromLatin1(name));
    }
}

// The built-in English, as an empty name, runs first, followed by every shipped file.
INSTANTIATE_TEST_SUITE_P(EveryShippedLanguage, DialogLayout, ::testing::ValuesIn([] {
                             QStringList languages{QString()}; // the built-in English
                             languages += shippedLanguageFiles();
                             return std::vector<QString>(languages.cbegin(), languages.cend());
                         }()),
                         [](const ::testing::TestParamInfo<QString> &language) {
                             // The test name is the part before the first '.': "German.lang.txt"
                             // gives German, and an empty name gives English.
                             const QString name = language.param.section(QLatin1Char('.'), 0, 0);
                             return name.isEmpty() ? std::string("English") : name.toStdString();
                         });
