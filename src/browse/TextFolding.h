#pragma once
// How the search, the letter bar and the duplicate key compare text, by ICU:
// Latin, Greek and Cyrillic letters lose their marks ("Nguyễn" as "nguyen",
// "Αθηνά" as "αθηνα", "Ёлка" as "елка"); the letters of those scripts that Unicode
// writes with a stroke rather than a mark are spelled as ICU's Latin-ASCII
// transliteration spells them ("Łódź" as "lodz", "Ærø" as "aero", dotless "ı" as
// "i"); then everything is case-folded in full ("Straße" as "strasse", "ΣΟΦΟΣ" as
// "σοφοσ"). Russian searches find "ё" by "е", but "й", "ї" and "ў" are letters of
// their own in Russian, Ukrainian and Belarusian and keep their marks. Other scripts
// are case-folded only: a mark there often makes another word.
#include <QString>
#include <QStringView>

QString foldForSearch(QStringView text);
