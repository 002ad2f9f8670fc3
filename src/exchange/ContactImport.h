#pragma once
// The readers the import commands use: vCard and CSV files into contacts, and the
// batch writer that stores them.
#include "csv/CsvReader.h"
#include "exchange/ContactBatchWriter.h"
#include "vcard/VCardReader.h"
