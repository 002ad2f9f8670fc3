/*
 * Builds the dialog for choosing the interface language: a combo box of languages shown by their
 * own names with flags, a read-only list of the chosen language's translators, a link to the
 * contribution page, and OK and Cancel. Each combo entry carries the language file's base name as
 * its data, which the other methods read back through selectedLanguage. showTranslators reloads
 * the names on every change of selection. OK goes to confirmLanguage: an unchanged choice just
 * closes, while a changed one asks about a restart in the chosen language and, only on Yes, hands
 * "<name>.lang.txt" to the applyLanguage callback, keeping its result in m_restartArranged.
 */
#include "gui/LanguageDialog.h"

#include "common/TextUtil.h"
#include "gui/FlagItemDelegate.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// The fields' width at the window's font; longer labels widen the window instead.
constexpr int kFieldWidth = 392;
// Rows of translator names kept in view before the list scrolls; the edit's fixed height below is
// built from this.
constexpr int kTranslatorLines = 4;
} // namespace

LanguageDialog::LanguageDialog(UserPrompts *prompts, ApplyLanguage applyLanguage,
                               const QString &contributeAddress, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_prompts(prompts), m_applyLanguage(std::move(applyLanguage)),
      m_contributeAddress(contributeAddress)
{
    setObjectName(QStringLiteral("languageDialog"));
    setWindowTitle(translateText(QStringLiteral("Language")));

    m_languageCombo = new QComboBox(this);
    m_languageCombo->setObjectName(QStringLiteral("languageCombo"));
    // The delegate draws the flags; the icon size is set to the same flag size so the closed combo
    // matches the open list.
    m_languageCombo->setItemDelegate(new FlagItemDelegate(m_languageCombo));
    m_languageCombo->setIconSize(QSize(FlagItemDelegate::FlagSize, FlagItemDelegate::FlagSize));
    m_languageCombo->setMaxVisibleItems(16);
    m_languageCombo->setMinimumWidth(kFieldWidth);

    m_translators = new QPlainTextEdit(this);
    m_translators->setObjectName(QStringLiteral("translatorsEdit"));
    m_translators->setReadOnly(true);
    m_translators->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_translators->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both bars are always shown, so the fixed height below reserves the horizontal bar's height.
    // For example, a line spacing of 17, a frame of 1, a margin of 4 and a bar of 15 give 68 + 2 +
    // 8 + 15 = 93 pixels.
    m_translators->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A few names in view at any font size; more scroll.
    m_translators->setFixedHeight(m_translators->fontMetrics().lineSpacing() * kTranslatorLines +
                                  2 * m_translators->frameWidth() +
                                  2 * int(m_translators->document()->documentMargin()) +
                                  m_translators->horizontalScrollBar()->sizeHint().height());

    // The menu is a child of the edit and goes with it; it offers only Copy and Select All, which
    // is all a read-only text needs.
    auto *menu = new QMenu(m_translators);
    menu->setObjectName(QStringLiteral("translatorsMenu"));
    QAction *copy = menu->addAction(QIcon(QStringLiteral(":/icons/copy.svg")),
                                    translateText(QStringLiteral("Copy")));
    copy->setObjectName(QStringLiteral("copyAction"));
    QAction *selectAll = menu->addAction(translateText(QStringLiteral("Select All")));
    selectAll->setObjectName(QStringLiteral("selectAllAction"));
    connect(copy, &QAction::triggered, m_translators, &QPlainTextEdit::copy);
    connect(selectAll, &QAction::triggered, m_translators, &QPlainTextEdit::selectAll);
    // With a custom policy the edit emits customContextMenuRequested instead of showing its own
    // menu.
    m_translators->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_translators, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &pos) {
                // For a scroll area the position arrives in viewport coordinates, so it is mapped
                // from the viewport rather than from the edit.
                menu->popup(m_translators->viewport()->mapToGlobal(pos));
            });

    auto *languageLabel =
        new QLabel(translateText(QStringLiteral("User Interface Language:")), this);
    languageLabel->setObjectName(QStringLiteral("languageLabel"));
    auto *translatorsLabel = new QLabel(translateText(QStringLiteral("Translated by:")), this);
    translatorsLabel->setObjectName(QStringLiteral("translatorsLabel"));
    // Each label is tied to its field, so a mnemonic in a translated label moves focus to that
    // field.
    languageLabel->setBuddy(m_languageCombo);
    translatorsLabel->setBuddy(m_translators);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(languageLabel, m_languageCombo);
    form->addRow(translatorsLabel, m_translators);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    // A real link: reached with Tab, opened with Enter, and told as a link.
    m_contributeLink = new QLabel(this);
    m_contributeLink->setObjectName(QStringLiteral("contributeLink"));
    m_contributeLink->setTextFormat(Qt::RichText);
    // Both the address and the text are escaped, so quotes or angle brackets in either cannot
    // break the anchor markup.
    m_contributeLink->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(m_contributeAddress.toHtmlEscaped(),
                 translateText(QStringLiteral("Contribute to Translation")).toHtmlEscaped()));
    m_contributeLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                              Qt::LinksAccessibleByKeyboard);
    m_contributeLink->setToolTip(m_contributeAddress);
    // linkActivated passes the href, but openContributePage ignores it and opens the stored
    // address.
    connect(m_contributeLink, &QLabel::linkActivated, this, &LanguageDialog::openContributePage);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(translateText(QStringLiteral("OK")));
    ok->setIcon(QIcon(QStringLiteral(":/icons/tick_button.svg")));
    // As the default button, OK is pressed by Enter, which leads to confirmLanguage.
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Cancel")));
    // accepted goes to confirmLanguage rather than accept, so a changed language is asked about
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &LanguageDialog::confirmLanguage);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_contributeLink);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    // The dialog takes the layout's size hint and cannot be resized, which matches the fixed-size
    // window hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(form);
    layout->addWidget(line);
    layout->addLayout(bottom);

    fillLanguages();
    const Translator &translator = Translator::instance();
    // An empty or unlisted language name falls back to the English entry; findData gives -1 when
    // nothing matches.
    int selected = m_languageCombo->findData(translator.languageName());
    if (selected < 0 || translator.languageName().isEmpty())
        selected = m_languageCombo->findData(QStringLiteral("English"));
    m_languageCombo->setCurrentIndex(selected);
    // The first fill is done by hand because the index signal is connected only afterwards.
    // m_languageAtOpen is taken after selection, so confirmLanguage compares against what was
    // shown at opening.
    showTranslators();
    m_languageAtOpen = selectedLanguage();
    connect(m_languageCombo, &QComboBox::currentIndexChanged, this,
            &LanguageDialog::showTranslators);

    // The size is settled first so that rect() is final when the dialog is centred on the parent's
    // screen, or on the primary one.
    adjustSize();
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

void LanguageDialog::fillLanguages()
{
    // The entries: English (the built-in texts) and one per language file, sorted as the
    // user's locale sorts text. A folder that also holds English.lang.txt still lists it once.
    const Translator &translator = Translator::instance();
    QStringList entries{QStringLiteral("English")};
    for (const QString &file : translator.languageFiles()) {
        // For example "German.lang.txt" has its dot at 6, giving the entry "German".
        const qsizetype dot = file.indexOf(QLatin1String(".lang.txt"));
        const QString entry = dot >= 0 ? file.left(dot) : QString();
        if (!entries.contains(entry))
            entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    // Each language by the name it calls itself, so that a person who cannot read the
    // language shown still finds their own; the file's name stays with the entry.
    struct Entry {
        QString file;
        QString shown;
    };
    QList<Entry> shownEntries;
    for (const QString &entry : std::as_const(entries))
        shownEntries.append({entry, languageOwnName(entry)});
    std::sort(shownEntries.begin(), shownEntries.end(), [](const Entry &a, const Entry &b) {
        return QString::localeAwareCompare(a.shown, b.shown) < 0;
    });
    for (const Entry &entry : std::as_const(shownEntries))
        m_languageCombo->addItem(QIcon(FlagItemDelegate::flagPixmap(entry.file)), entry.shown,
                                 entry.file);
}

// Gives the file's base name (such as "German"), not the name shown in the combo.
QString LanguageDialog::selectedLanguage() const
{
    return m_languageCombo->currentData().toString();
}

void LanguageDialog::showTranslators()
{
    const QString entry = selectedLanguage();
    QString translators;
    // English has no language file, so its names are fixed here; every other entry reads them from
    // its own file under the languages folder.
    if (entry == QLatin1String("English")) {
        translators = QStringLiteral("Kestrin");
    } else {
        QStringList lines;
        const QString path = Translator::instance().languagesFolder() + QLatin1Char('/') + entry +
                             QLatin1String(".lang.txt");
        // An unreadable file or a missing key leaves the text empty, so the list shows nothing.
        if (Translator::readLanguageFile(path, &lines))
            translators =
                Translator::lookupTranslation(lines, QStringLiteral("INFO:Translated By"));
    }
    QStringList names;
    // The key's value is a comma-separated list; each name goes on a line of its own, so two names
    // separated by a comma fill two lines.
    for (const QString &name : translators.split(QLatin1Char(',')))
        names.append(trimControlChars(name));
    m_translators->setPlainText(names.join(QLatin1Char('\n')));
}

void LanguageDialog::confirmLanguage()
{
    const QString entry = selectedLanguage();
    // An unchanged choice closes the dialog without asking and without calling the callback.
    if (entry == m_languageAtOpen) {
        accept();
        return;
    }
    // Asked in the language chosen: the person may not read the one shown now.
    QStringList lines;
    // English has no file, so lines stays empty and every text below stays English.
    if (entry != QLatin1String("English"))
        Translator::readLanguageFile(Translator::instance().languagesFolder() + QLatin1Char('/') +
                                         entry + QLatin1String(".lang.txt"),
                                     &lines);
    const auto inChosen = [&lines](const char *text) {
        const QString english = QString::fromLatin1(text);
        const QString translated =
            lines.isEmpty() ? QString() : Translator::lookupTranslation(lines, english);
        // A text the chosen file does not translate, or any text when the file could not be read,
        // is shown in English.
        return translated.isEmpty() ? english : translated;
    };
    // With no prompts, or any answer but Yes, the dialog stays open and nothing is applied.
    if (!m_prompts ||
        m_prompts->question(inChosen(TEXT_NOOP("Restart Application?")), QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No, inChosen(TEXT_NOOP("Confirmation")),
                            {inChosen(TEXT_NOOP("Yes")), inChosen(TEXT_NOOP("No"))},
                            QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // English is passed as "English.lang.txt" as well. Without a callback, or when it returns
    // false, no restart is recorded, but the dialog still closes as accepted.
    m_restartArranged = m_applyLanguage && m_applyLanguage(entry + QLatin1String(".lang.txt"));
    accept();
}

void LanguageDialog::openContributePage()
{
    // An empty address does nothing, since the link has nowhere to go.
    if (!m_contributeAddress.isEmpty())
        QDesktopServices::openUrl(QUrl(m_contributeAddress));
}
