/*
 * Builds the language window: a drop-down of interface languages drawn with their flags by
 * FlagItemDelegate, a read-only box of that language's translators, a link-styled label that opens
 * the contribute address, and an OK button. The constructor fills the drop-down from the
 * translator's language files, selects the current language, fills the translators box and records
 * LanguageAtOpen before it connects the change signal, so only later picks refill the box through
 * it. Button1Click compares the pick with LanguageAtOpen: an unchanged pick just closes, and a
 * change asks to restart and hands the file name to the ApplyLanguage callback, whose answer
 * decides the dialog's result.
 */
#include "gui/TranslateForm.h"

#include "gui/FitLabelFont.h"

#include "common/TextUtil.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>

// The table is built once, on the first call. Any entry not in it, an empty one included, gets the
// fallback "xx".
QString FlagItemDelegate::FlagImageName(const QString &entry)
{
    static const QHash<QString, QString> flags = {
        {QStringLiteral("English"), QStringLiteral("english")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
        {QStringLiteral("Albanian"), QStringLiteral("al")},
        {QStringLiteral("Arabic"), QStringLiteral("sa")},
        {QStringLiteral("Bulgarian"), QStringLiteral("bg")},
        {QStringLiteral("ChineseSimplified"), QStringLiteral("cn")},
        {QStringLiteral("ChineseTraditional"), QStringLiteral("tw")},
        {QStringLiteral("Czech"), QStringLiteral("cz")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Finnish"), QStringLiteral("fi")},
        {QStringLiteral("Greek"), QStringLiteral("gr")},
        {QStringLiteral("Hebrew"), QStringLiteral("il")},
        {QStringLiteral("Hungarian"), QStringLiteral("hu")},
        {QStringLiteral("Abkhazian"), QStringLiteral("ab")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Japanese"), QStringLiteral("jp")},
        {QStringLiteral("Korean"), QStringLiteral("kr")},
        {QStringLiteral("Persian"), QStringLiteral("ir")},
        {QStringLiteral("Polish"), QStringLiteral("pl")},
        {QStringLiteral("PortugueseBrazil"), QStringLiteral("br")},
        {QStringLiteral("PortuguesePortugal"), QStringLiteral("pt")},
        {QStringLiteral("Romanian"), QStringLiteral("ro")},
        {QStringLiteral("Russian"), QStringLiteral("ru")},
        {QStringLiteral("Slovenian"), QStringLiteral("si")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Swedish"), QStringLiteral("se")},
        {QStringLiteral("Ukrainian"), QStringLiteral("ua")},
        {QStringLiteral("Vietnamese"), QStringLiteral("vi")},
        {QStringLiteral("Slovak"), QStringLiteral("sk")},
        {QStringLiteral("Norwegian"), QStringLiteral("no")},
        {QStringLiteral("Catalan"), QStringLiteral("ca")},
        {QStringLiteral("Hindi"), QStringLiteral("in")},
    };
    return flags.value(entry, QStringLiteral("xx"));
}

QPixmap FlagItemDelegate::flagPixmap(const QString &entry)
{
    // The resource path is :/flags/<image name>.svg, rendered FlagSize square, 16 by 16.
    return QIcon(QStringLiteral(":/flags/%1.svg").arg(FlagImageName(entry))).pixmap(FlagSize, FlagSize);
}

void FlagItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // The row background is painted here, with the highlight brush when the row is selected and
    // the base brush otherwise.
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    // The flag stands 2 px in from the left and is centred vertically: in an 18 px row it starts
    // (18 - 16) / 2 = 1 px down.
    const QRect flag(option.rect.left() + 2, option.rect.top() + (option.rect.height() - FlagSize) / 2,
                     FlagSize, FlagSize);
    painter->drawPixmap(flag, flagPixmap(text));
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    // The name starts FlagSize + 8 = 24 px from the row's left, which leaves 6 px after the flag;
    // it stays on one line, centred vertically.
    painter->drawText(option.rect.adjusted(FlagSize + 8, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize FlagItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // The width is the flag plus 12 px plus the name's advance, so a name 60 px wide asks for 88
    // px; the height is always ItemHeight, 18.
    return {FlagSize + 12 + option.fontMetrics.horizontalAdvance(text), ItemHeight};
}

// A fixed-size dialog with only a title and a close button. With a null prompts object, a changed
// language can never be confirmed, so OK then leaves the dialog open.
TTranslateForm::TTranslateForm(UserPrompts *prompts, ApplyLanguage applyLanguage,
                               const QString &contributeAddress, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_prompts(prompts)
    , m_applyLanguage(std::move(applyLanguage))
    , m_contributeAddress(contributeAddress)
{
    setObjectName(QStringLiteral("TranslateForm"));
    setWindowTitle(translateText(QStringLiteral("Language")));
    // Every child below is placed by fixed geometry within this 622 by 227 area, with no layout.
    setFixedSize(622, 227);

    Label1 = new QLabel(translateText(QStringLiteral("User Interface Language:")), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 16, 190, 26);
    // A longer translation shrinks instead of running under the drop-down.
    FitLabelFont(Label1);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(214, 16, 392, 26);
    ComboBox1->setItemDelegate(new FlagItemDelegate(ComboBox1));
    // The closed drop-down shows its icon at the same 16 px as the delegate's flag.
    ComboBox1->setIconSize(QSize(FlagItemDelegate::FlagSize, FlagItemDelegate::FlagSize));
    ComboBox1->setMaxVisibleItems(16);
    Label1->setBuddy(ComboBox1);

    Label2 = new QLabel(translateText(QStringLiteral("Translated by:")), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 52, 190, 26);
    FitLabelFont(Label2);
    // The caption is top-aligned with a 5 px top margin so it lines up with the first line of the
    // translators box beside it.
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setContentsMargins(0, 5, 0, 0);
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(214, 52, 392, 106);
    RichEdit1->setReadOnly(true);
    // One translator per line with no wrapping; both scroll bars stay visible whatever the
    // content.
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label2->setBuddy(RichEdit1);

    PopupMenu1 = new QMenu(RichEdit1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copy1 = PopupMenu1->addAction(QIcon(QStringLiteral(":/icons/copy.svg")), translateText(QStringLiteral("Copy")));
    Copy1->setObjectName(QStringLiteral("Copy1"));
    SelectAll1 = PopupMenu1->addAction(translateText(QStringLiteral("Select All")));
    SelectAll1->setObjectName(QStringLiteral("SelectAll1"));
    connect(Copy1, &QAction::triggered, RichEdit1, &QPlainTextEdit::copy);
    connect(SelectAll1, &QAction::triggered, RichEdit1, &QPlainTextEdit::selectAll);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The signal gives the position in viewport coordinates, hence the mapping from the
        // viewport to global coordinates.
        PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(pos));
    });

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A one-pixel rule across the full width, drawn in the palette's mid colour, divides the link
    // and OK button from the fields above.
    line->setGeometry(0, 174, 622, 1);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));

    Label3 = new QLabel(translateText(QStringLiteral("Contribute to Translation")), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(16, 188, 300, 26);
    QFont linkFont = Label3->font();
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    QPalette linkPalette = Label3->palette();
    // Blue and underlined so the label reads as a link; its clicks arrive through the event filter
    // installed below.
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    Label3->setPalette(linkPalette);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setToolTip(m_contributeAddress);
    Label3->installEventFilter(this);
    // adjustSize fits the width to the text, so the pointing cursor and clicks cover only the
    // text. The height is then pinned to 26 px.
    Label3->adjustSize();
    Label3->setFixedHeight(26);

    Button1 = new QPushButton(QIcon(QStringLiteral(":/icons/tick_button.svg")),
                              translateText(QStringLiteral("OK")), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(496, 186, 110, 30);
    connect(Button1, &QPushButton::clicked, this, &TTranslateForm::Button1Click);

    // The entries: English (the built-in texts) and one per language file, sorted as the
    // user's locale sorts text. A folder that also holds English.lang.txt still lists it once.
    const Translator &translator = Translator::instance();
    // English is always in the list, so the fallback selection below always finds an entry.
    QStringList entries{QStringLiteral("English")};
    for (const QString &file : translator.languageFiles()) {
        // The entry is the file name before ".lang.txt", and contains() keeps each name once.
        const qsizetype dot = file.indexOf(QLatin1String(".lang.txt"));
        const QString entry = dot >= 0 ? file.left(dot) : QString();
        if (!entries.contains(entry))
            entries.append(entry);
    }
    // After sorting, English stands wherever the locale's order puts it, not necessarily first.
    std::sort(entries.begin(), entries.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    for (const QString &entry : std::as_const(entries))
        ComboBox1->addItem(QIcon(FlagItemDelegate::flagPixmap(entry)), entry);

    int selected = ComboBox1->findText(translator.languageName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An empty current language name, or one with no matching entry, falls back to English.
    if (selected < 0 || translator.languageName().isEmpty())
        selected = ComboBox1->findText(QStringLiteral("English"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ComboBox1->setCurrentIndex(selected);
    // Called directly because setCurrentIndex ran before the signal was connected. Without this
    // call the translators box would start empty.
    ComboBox1Change();
    // Button1Click compares against this baseline to tell whether the language changed.
    LanguageAtOpen = ComboBox1->currentText();
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TTranslateForm::ComboBox1Change);

    // The dialog is centred on the available area of the parent's screen, or of the primary screen
    // without a parent. With no screen at all it keeps its position.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

void TTranslateForm::ComboBox1Change()
{
    const QString entry = ComboBox1->currentText();
    QString translators;
    // English has no language file, so its translators text is fixed here.
    if (entry == QLatin1String("English")) {
        translators = QStringLiteral("Kestrin");
    } else {
        QStringList lines;
        const QString path = Translator::instance().languagesFolder() + QLatin1Char('/') + entry
                             + QLatin1String(".lang.txt");
        // An unreadable file leaves translators empty; the split below then yields one empty name,
        // and the box is cleared.
        if (Translator::readLanguageFile(path, &lines))
            translators = Translator::lookupTranslation(lines, QStringLiteral("INFO:Translated By"));
    }
    QStringList names;
    // The value is comma-separated: each piece goes through trimControlChars and gets its own
    // line, so "A, B" shows as two lines.
    for (const QString &name : translators.split(QLatin1Char(',')))
        names.append(trimControlChars(name));
    RichEdit1->setPlainText(names.join(QLatin1Char('\n')));
}

void TTranslateForm::Button1Click()
{
    const QString entry = ComboBox1->currentText();
    // Keeping the language closes with Accepted without asking anything.
    if (entry == LanguageAtOpen) {
        accept();
        return;
    }
    // With no prompts object, or a declined restart, the dialog stays open on the new choice.
    if (!m_prompts || !m_prompts->confirm(translateText(QStringLiteral("Restart Application?"))))
        return;
    // The callback gets the entry plus ".lang.txt", e.g. "German.lang.txt". Only a true answer
    // yields RestartRequested (2); otherwise the dialog closes as Accepted.
    const bool restarting = m_applyLanguage && m_applyLanguage(entry + QLatin1String(".lang.txt"));
    done(restarting ? RestartRequested : QDialog::Accepted);
}

void TTranslateForm::Label3Click()
{
    // Does nothing when no address was given.
    if (!m_contributeAddress.isEmpty())
        QDesktopServices::openUrl(QUrl(m_contributeAddress));
}

bool TTranslateForm::eventFilter(QObject *watched, QEvent *event)
{
    // Acts only on the left button's release over Label3 and consumes that event; every other
    // event goes on to QDialog.
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Label3Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
