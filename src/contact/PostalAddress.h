#pragma once
// The stored postal address: seven parts joined by ";", and its one-line display form.
#include <QString>
#include <QStringList>

// The parts in vCard ADR order: PO box, extended, street, city, region, postal code, country.
constexpr int kAddressPartCount = 7;

// Always seven parts: pieces beyond the seventh are ignored, missing ones are empty.
QStringList splitAddress(const QString &value);

// The first seven parts (missing ones empty) joined by ";", stored as typed.
QString joinAddress(const QStringList &parts);

// Every ";" as one blank, trimmed at both ends; inner runs of blanks stay.
QString addressOneLine(const QString &value);
