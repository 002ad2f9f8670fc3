#include "gui/DetailsPanel.h"

#include "contact/ContactGroups.h"

#include "browse/ContactList.h"
#include "contact/Birthday.h"
#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/PhotoCodec.h"
#include "gui/AddressField.h"
#include "gui/PhotoBox.h"
#include "gui/PropertyCaption.h"
#include "gui/ReadableColors.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "platform/Platform.h"
#include "text/FileWriter.h"

#include <QAction>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// A field and the name its widgets go by ("firstName" gives "firstNameEdit" and
// "firstNameLabel"), which tests and the keyboard order rely on.
struct Row {
    InfoType type;
    const char *name;
};

// The rows beside the photo, top to bottom.
constexpr Row kTopRows[] = {{InfoType::FirstName, "firstName"},
                            {InfoType::MiddleName, "middleName"},
                            {InfoType::LastName, "lastName"},
                            {InfoType::Birthday, "birthday"}};
// The rows below the photo, across the whole width.
constexpr Row kRows[] = {{InfoType::Address, "address"},  {InfoType::Organization, "organization"},
                         {InfoType::Phone1, "cellPhone"}, {InfoType::Phone2, "homePhone"},
                         {InfoType::Phone3, "workPhone"}, {InfoType::Email1, "email1"},
                         {InfoType::Email2, "email2"},    {InfoType::Email3, "email3"},
                         {InfoType::Email4, "email4"},    {InfoType::Email5, "email5"},
                         {InfoType::Website, "webSite"}};

constexpr int kButtonWidth = 100;
// The least a one-line field shrinks to, in characters: a date or a short name stays readable.
constexpr int kFieldChars = 15;
constexpr int kButtonHeight = 30;

// "More" asks for at most this many lines before it scrolls, and keeps at least
// the smaller number when the window is made small.
constexpr int kMoreLinesWanted = 14;
constexpr int kMoreLinesKept = 3;

// Asks for the height of its rows, up to a few lines: a card with many kept properties
// scrolls here instead of pushing the window's least height up.
class MoreArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const int line = fontMetrics().lineSpacing();
        const int frame = 2 * frameWidth();
        const int rows = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(rows, line * kMoreLinesWanted) + frame};
    }
    QSize minimumSizeHint() const override
    {
        const int rows = widget() ? widget()->sizeHint().height() : 0;
        // Room for the horizontal scroll bar too, which long captions may bring.
        return {QScrollArea::minimumSizeHint().width(),
                std::min(rows, fontMetrics().lineSpacing() * kMoreLinesKept) + 2 * frameWidth() +
                    horizontalScrollBar()->sizeHint().height()};
    }
};

int indexOf(InfoType type)
{
    return static_cast<int>(type);
}

// The save dialog offers the format the photo is in.
QStringList savePhotoFilter(const QString &format)
{
    if (format == QLatin1String("PNG"))
        return {translateText(QStringLiteral("PNG Files")) + QStringLiteral(" (*.png)")};
    return {translateText(QStringLiteral("JPEG Files")) + QStringLiteral(" (*.jpg *.jpeg)")};
}
} // namespace

DetailsPanel::DetailsPanel(UserPrompts *prompts, QWidget *parent)
    : QGroupBox(parent), m_prompts(prompts)
{
    setObjectName(QStringLiteral("detailsPanel"));

    // One grid for every row, so that labels and fields line up from top to bottom:
    // four rows beside the photo, the others across the whole width. The label
    // column is as wide as the longest label in the language shown.
    auto *grid = new QGridLayout;
    int row = 0;
    for (const Row &r : kTopRows) {
        grid->addWidget(makeLabel(r.type, r.name), row, 0);
        QLineEdit *field = makeEdit(r.type, r.name);
        if (r.type == InfoType::Birthday) {
            auto *birthdayRow = new QHBoxLayout;
            birthdayRow->addWidget(field, 1);
            m_ageLabel = new QLabel(this);
            m_ageLabel->setObjectName(QStringLiteral("ageLabel"));
            m_ageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_ageLabel->hide();
            birthdayRow->addWidget(m_ageLabel);
            // Said while typing, so a birthday that no one can read is not saved unnoticed.
            m_birthdayWarning = new QLabel(this);
            m_birthdayWarning->setObjectName(QStringLiteral("birthdayWarning"));
            showAsErrorText(m_birthdayWarning);
            m_birthdayWarning->hide();
            birthdayRow->addWidget(m_birthdayWarning);
            grid->addLayout(birthdayRow, row, 1);
            connect(field, &QLineEdit::textChanged, this, &DetailsPanel::updateAge);
        } else {
            grid->addWidget(field, row, 1);
        }
        ++row;
    }
    m_photo = new PhotoBox(this);
    grid->addWidget(m_photo, 0, 2, row, 1, Qt::AlignTop | Qt::AlignRight);
    for (const Row &r : kRows) {
        QLabel *label = makeLabel(r.type, r.name);
        grid->addWidget(label, row, 0);
        if (r.type == InfoType::Address) {
            m_address = new AddressField(this);
            connect(m_address, &AddressField::keptValueChanged, this, &DetailsPanel::announceEdit);
            label->setBuddy(m_address);
            grid->addWidget(m_address, row, 1, 1, 2);
        } else {
            grid->addWidget(makeEdit(r.type, r.name), row, 1, 1, 2);
        }
        ++row;
        if (r.type == InfoType::Organization) {
            m_groupsLabel = new QLabel(this);
            m_groupsLabel->setObjectName(QStringLiteral("groupsLabel"));
            m_groupsEdit = new QLineEdit(this);
            m_groupsEdit->setObjectName(QStringLiteral("groupsEdit"));
            m_groupsLabel->setBuddy(m_groupsEdit);
            connect(m_groupsEdit, &QLineEdit::textEdited, this, &DetailsPanel::announceEdit);
            grid->addWidget(m_groupsLabel, row, 0);
            grid->addWidget(m_groupsEdit, row, 1, 1, 2);
            ++row;
        }
    }
    QLabel *notesLabel = makeLabel(InfoType::Notes, "notes");
    notesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(notesLabel, row, 0);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notesEdit"));
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the notes for Save, as in every other field; Ctrl+Tab types a tab.
    m_notes->setTabChangesFocus(true);
    connect(m_notes, &QPlainTextEdit::textChanged, this, &DetailsPanel::announceEdit);
    notesLabel->setBuddy(m_notes);
    grid->addWidget(m_notes, row, 1, 1, 2);
    grid->setRowStretch(row, 1);
    ++row;

    m_moreLabel = new QLabel(this);
    m_moreLabel->setObjectName(QStringLiteral("moreLabel"));
    m_moreLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_moreLabel, row, 0);
    m_moreArea = new MoreArea(this);
    m_moreArea->setObjectName(QStringLiteral("moreArea"));
    m_moreArea->setWidgetResizable(true);
    m_moreArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *moreContents = new QWidget(m_moreArea);
    moreContents->setObjectName(QStringLiteral("moreContents"));
    m_moreForm = new QFormLayout(moreContents);
    m_moreForm->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_moreForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A caption stands beside the first line of a value that runs over several.
    m_moreForm->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_moreArea->setWidget(moreContents);
    grid->addWidget(m_moreArea, row, 1, 1, 2);
    m_moreLabel->hide();
    m_moreArea->hide();
    grid->setColumnStretch(1, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_saveButton = new QPushButton(QIcon(QStringLiteral(":/icons/save48.svg")), QString(), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_deleteButton =
        new QPushButton(QIcon(QStringLiteral(":/icons/vcard_delete.svg")), QString(), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    for (QPushButton *button : {m_saveButton, m_deleteButton}) {
        // At least the design size; a longer caption widens the button.
        button->setMinimumSize(kButtonWidth, kButtonHeight);
        bottom->addWidget(button);
    }

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid, 1);
    outer->addLayout(bottom);

    buildPhotoMenu();

    chainTabOrder();
    retranslate();
}

void DetailsPanel::chainTabOrder()
{
    // The keyboard walks the fields in the order a card is read, then Save.
    QWidget *previous = nullptr;
    auto chain = [&previous](QWidget *next) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (const Row &r : kTopRows)
        chain(m_edits[indexOf(r.type)]);
    chain(m_photo);
    for (const Row &r : kRows) {
        chain(r.type == InfoType::Address ? static_cast<QWidget *>(m_address)
                                          : m_edits[indexOf(r.type)]);
        if (r.type == InfoType::Organization)
            chain(m_groupsEdit);
    }
    chain(m_notes);
    chain(m_saveButton);
    chain(m_deleteButton);
}

void DetailsPanel::buildPhotoMenu()
{
    m_photoMenu = new QMenu(this);
    m_photoMenu->setObjectName(QStringLiteral("photoMenu"));
    m_clearPhotoAction = m_photoMenu->addAction(QString(), this, &DetailsPanel::clearPhoto);
    m_clearPhotoAction->setObjectName(QStringLiteral("clearPhotoAction"));
    m_loadPhotoAction = m_photoMenu->addAction(QString(), this, &DetailsPanel::loadPhoto);
    m_loadPhotoAction->setObjectName(QStringLiteral("loadPhotoAction"));
    m_savePhotoAction = m_photoMenu->addAction(QString(), this, &DetailsPanel::savePhoto);
    m_savePhotoAction->setObjectName(QStringLiteral("savePhotoAction"));
    connect(m_photo, &PhotoBox::pressed, m_photoMenu,
            [this](const QPoint &pos) { m_photoMenu->popup(pos); });
    // After the menu's command (and its file chooser) the keys work in the window again,
    // on the photo they started from.
    connect(m_photoMenu, &QMenu::triggered, this, [this] {
        window()->activateWindow();
        m_photo->setFocus(Qt::OtherFocusReason);
    });
}

QLineEdit *DetailsPanel::makeEdit(InfoType type, const char *name)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name) + QLatin1String("Edit"));
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kFieldChars);
    m_edits[indexOf(type)] = field;
    connect(field, &QLineEdit::textChanged, this, &DetailsPanel::announceEdit);
    if (QLabel *label = m_labels[indexOf(type)])
        label->setBuddy(field);
    return field;
}

QLabel *DetailsPanel::makeLabel(InfoType type, const char *name)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name) + QLatin1String("Label"));
    m_labels[indexOf(type)] = label;
    return label;
}

void DetailsPanel::retranslate()
{
    // No blanks around the title: a screen reader reads the panel's fields by it.
    setTitle(translateText(QStringLiteral("Contact Details")));
    updateFieldLabels();
    m_saveButton->setText(translateText(QStringLiteral("Save")));
    m_deleteButton->setText(translateText(QStringLiteral("Delete")));
    m_clearPhotoAction->setText(translateText(QStringLiteral("Clear Image")));
    m_loadPhotoAction->setText(translateText(QStringLiteral("Load Image...")));
    m_savePhotoAction->setText(translateText(QStringLiteral("Save Image...")));
    m_moreLabel->setText(translateText(QStringLiteral("More")));
    m_moreArea->setAccessibleName(translateText(QStringLiteral("More")));
    m_groupsLabel->setText(translateText(QStringLiteral("Groups")));
    m_groupsEdit->setPlaceholderText(translateText(QStringLiteral("Family, Choir")));
    m_photo->retranslate();
    m_birthdayWarning->setText(translateText(QStringLiteral("Not a date")));
    showMore();
    updateAge();
}

void DetailsPanel::updateFieldLabels()
{
    const QString &card = m_beyondFields[InfoType::Card];
    for (int i = 0; i < kInfoTypeCount; ++i) {
        QLabel *label = m_labels[i];
        if (!label)
            continue;
        const InfoType type = infoTypeAt(i);
        // A number or address another program labelled itself says so wherever it shows.
        const QString custom = fieldCustomLabel(card, type);
        if (custom.isEmpty()) {
            label->setText(translateText(infoTypeLabel(type)));
            continue;
        }
        const bool phone = type >= InfoType::Phone1 && type <= InfoType::Phone3;
        const bool email = type >= InfoType::Email1 && type <= InfoType::Email5;
        const QString kind = phone   ? translateText(QStringLiteral("Phone"))
                             : email ? translateText(QStringLiteral("Email"))
                                     : translateText(infoTypeLabel(type));
        label->setText(kind + QLatin1String(" (") + custom + QLatin1Char(')'));
    }
}

QLineEdit *DetailsPanel::edit(InfoType type) const
{
    return m_edits[indexOf(type)];
}

void DetailsPanel::announceEdit()
{
    if (!m_filling)
        Q_EMIT edited();
}

void DetailsPanel::showValues(const ContactValues &values)
{
    const QScopedValueRollback filling(m_filling, true);
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType type = infoTypeAt(i);
        if (type == InfoType::Address)
            m_address->setKeptValue(values[type]);
        else if (type == InfoType::Notes)
            m_notes->setPlainText(values[type]);
        else if (type == InfoType::Photo)
            m_photoValue = values[type];
        else
            m_edits[i]->setText(values[type]);
    }
    takeBeyondFields(values);
    m_groupsEdit->setText(groupListText(contactGroups(values)));
    updateFieldLabels();
    showMore();
    if (m_photoValue.isEmpty() || !m_photo->showPhotoValue(m_photoValue)) {
        m_photoValue.clear();
        m_photo->showPlaceholder();
    }
}

void DetailsPanel::takeBeyondFields(const ContactValues &stored)
{
    m_beyondFields = ContactValues();
    for (int i = kInfoTypeCount; i < kStoredInfoTypeCount; ++i)
        m_beyondFields.values[i] = stored.values[i];
}

ContactValues DetailsPanel::values() const
{
    ContactValues result = m_beyondFields;
    for (int i = 0; i < kInfoTypeCount; ++i) {
        if (m_edits[i])
            result.values[i] = m_edits[i]->text();
    }
    result[InfoType::Address] = m_address->keptValue();
    // The memo's paragraphs come back joined by CR LF, with no break after the last.
    result[InfoType::Notes] =
        m_notes->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    result[InfoType::Photo] = m_photoValue;
    // The card changes only when the line names other groups than it has.
    setContactGroups(&result, parseGroupList(m_groupsEdit->text()));
    return result;
}

bool DetailsPanel::allTextsEmpty() const
{
    for (QLineEdit *field : m_edits) {
        if (field && !field->text().isEmpty())
            return false;
    }
    return m_address->text().isEmpty() && m_notes->toPlainText().isEmpty();
}

void DetailsPanel::clearFields()
{
    const QScopedValueRollback filling(m_filling, true);
    for (QLineEdit *field : m_edits) {
        if (field)
            field->clear();
    }
    m_address->setKeptValue(QString());
    m_notes->clear();
    m_groupsEdit->clear();
    m_beyondFields = ContactValues();
    updateFieldLabels();
    showMore();
    clearPhoto();
}

void DetailsPanel::showMore()
{
    while (m_moreForm->rowCount() > 0)
        m_moreForm->removeRow(0);
    const QList<ExtraPropertyView> views =
        extraPropertyViews(propertiesBeyondFields(m_beyondFields[InfoType::Card]));
    QWidget *contents = m_moreArea->widget();
    for (const ExtraPropertyView &view : views) {
        auto *caption = new QLabel(moreCaption(view), contents);
        caption->setObjectName(QStringLiteral("moreCaption"));
        auto *value = new QLabel(view.value, contents);
        value->setObjectName(QStringLiteral("moreValue"));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        // Read, selected and copied, never edited: the card's own values go back as they came.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setCursor(Qt::IBeamCursor);
        m_moreForm->addRow(caption, value);
        // Shown now, not when the event loop gets to it: the area's height is taken
        // from its rows before then.
        caption->show();
        value->show();
    }
    const bool any = !views.isEmpty();
    m_moreLabel->setVisible(any);
    m_moreArea->setVisible(any);
    m_moreArea->updateGeometry();
}

void DetailsPanel::updateAge()
{
    const BirthdayContext context{QDateTime::currentDateTime(), shortDateFormat()};
    const QString text = edit(InfoType::Birthday)->text();
    const auto age = ageFor(text, context);
    int month = 0;
    int day = 0;
    QDate date;
    const bool notADate = !text.trimmed().isEmpty() && !parseYearlessBirthday(text, &month, &day) &&
                          !parseBirthday(text, context, &date);
    m_birthdayWarning->setVisible(notADate);
    // The mark is told too: a screen reader reads it with the field.
    const QString description = notADate ? m_birthdayWarning->text() : QString();
    if (edit(InfoType::Birthday)->accessibleDescription() != description)
        edit(InfoType::Birthday)->setAccessibleDescription(description);
    if (age) {
        m_ageLabel->setText(translateText(QStringLiteral("Age: %s"), QString::number(*age)));
        m_ageLabel->show();
    } else if (month > 0) {
        // No year, so no age: the day itself and how soon it comes.
        const QString dayAndMonth =
            dayAndMonthText(languageLocale(Translator::instance().languageName()), month, day);
        const int days = daysUntilBirthday(month, day, context.now.date());
        // On two lines, so the row keeps the list's room at the window's least width.
        m_ageLabel->setText(dayAndMonth + QLatin1Char('\n') +
                            (days == 0 ? translateText(QStringLiteral("today"))
                             : days == 1
                                 ? translateText(QStringLiteral("tomorrow"))
                                 : translateText(QStringLiteral("in %s days"), formatCount(days))));
        m_ageLabel->show();
    } else {
        m_ageLabel->clear();
        m_ageLabel->hide();
    }
}

void DetailsPanel::clearPhoto()
{
    const bool hadPhoto = !m_photoValue.isEmpty();
    m_photo->showPlaceholder();
    m_photoValue.clear();
    if (hadPhoto)
        announceEdit();
}

void DetailsPanel::loadPhoto()
{
    const QString path = m_prompts->openFileName(translateText(QStringLiteral("Load Image...")),
                                                 PhotoBox::openFilter());
    if (path.isEmpty())
        return;
    QString error;
    QString value;
    if (!PhotoBox::photoValueFromFile(path, &value, &error) || !m_photo->showFile(path, &error)) {
        m_prompts->showError(error);
        return;
    }
    m_photoValue = value;
    announceEdit();
}

void DetailsPanel::savePhoto()
{
    const QString format = detectImageFormat(m_photo->pictureBytes());
    const QString path = m_prompts->saveFileName(
        translateText(QStringLiteral("Save Image...")), savePhotoFilter(format),
        format == QLatin1String("PNG") ? QStringLiteral("png") : QStringLiteral("jpg"), false);
    if (path.isEmpty())
        return;
    // The picture's own bytes in its own format, whatever the name says: a JPEG
    // saves byte for byte as it was loaded.
    QString error;
    if (!writeWholeFile(path, m_photo->pictureBytes(), &error))
        m_prompts->showError(error);
}
