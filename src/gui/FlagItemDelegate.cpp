/*
 * Paints each entry of a language list as a flag picture followed by its text, and sizes entries
 * to fit. The picture's name comes from a fixed table keyed by the language file's name. paint
 * takes that key from the entry's UserRole value when it has one, and from the display text
 * otherwise. The picture is then loaded from the resource flags folder at FlagSize.
 */
#include "gui/FlagItemDelegate.h"

#include <QHash>
#include <QIcon>
#include <QPainter>

QString FlagItemDelegate::flagImageName(const QString &entry)
{
    // The table is built once, on the first call. Keys match exactly, case included, so an entry
    // spelled differently gets the fallback name.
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
    // A name missing from the table gets the fallback given as the second argument.
    return flags.value(entry, QStringLiteral("xx"));
}

QPixmap FlagItemDelegate::flagPixmap(const QString &entry)
{
    // For "German" this builds the path :/flags/de.svg and renders it as a FlagSize square.
    return QIcon(QStringLiteral(":/flags/%1.svg").arg(flagImageName(entry)))
        .pixmap(FlagSize, FlagSize);
}

void FlagItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    // The save and restore calls keep the pen and font set below from reaching the painting of
    // other rows.
    painter->save();
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    // The flag sits 2 pixels in from the left and is centred vertically. For an 18-pixel row, the
    // height sizeHint asks for, (18 - 16) / 2 puts its top 1 pixel below the row's top.
    const QRect flag(option.rect.left() + 2,
                     option.rect.top() + (option.rect.height() - FlagSize) / 2, FlagSize, FlagSize);
    // The flag belongs to the language file's name, kept with the entry when the text
    // shows the language's own name.
    const QVariant file = index.data(Qt::UserRole);
    // The flag key is the UserRole value when the entry has one, so a translated display text
    // still finds the right picture.
    painter->drawPixmap(flag, flagPixmap(file.isValid() ? file.toString() : text));
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    // The text starts FlagSize + 8 pixels from the row's left. Since the flag starts at 2, that
    // leaves a 6-pixel gap after the flag.
    painter->drawText(option.rect.adjusted(FlagSize + 8, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QSize FlagItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // Width is the flag, 12 pixels of margins and the text's advance. Of those 12, the paint
    // offsets use 8, leaving 4 after the text. Height stays ItemHeight whatever the font.
    return {FlagSize + 12 + option.fontMetrics.horizontalAdvance(text), ItemHeight};
}
