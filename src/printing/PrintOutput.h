#pragma once
// Prepared reports onto a QPrinter (Qt PrintSupport): the print windows' side of the report engine, which
// itself draws on any paged device (reportengine/Render.h) and links no PrintSupport.

#include "reportengine/Report.h"

#include <QString>

class QPrinter;

namespace printing {

// Sets a printer to the report's paper (first page): size, orientation, margins, full-page coordinates.
void setupPrinter(QPrinter& printer, const PreparedReport& report);
// Draws the report on a printer, honouring its page range and copies. Each page goes on paper of the
// template's size, whatever the print dialog left in the printer, unless keepPrinterLayout (the user
// chose a paper in the page setup). The adjustment the report's settings keep for the printer (by its
// printerName()) is applied. False with *error when printing could not start or failed.
bool printReport(const PreparedReport& report, QPrinter& printer, QString* error = nullptr,
                 bool keepPrinterLayout = false);

}  // namespace printing
