/*
 * Sends a prepared report to a QPrinter. setupPrinter gives a printer the paper of the report's
 * first page; printReport draws the pages with the report's adjustment for that printer and turns
 * a printer error or a PDF output into its own result.
 */
#include "printing/PrintOutput.h"

#include "reportengine/Render.h"

#include <QPrinter>

namespace printing {

void setupPrinter(QPrinter& printer, const PreparedReport& report) {
    // A report with no pages leaves the printer as it is.
    if (report.pages.isEmpty()) return;
    printer.setPageLayout(pageLayoutFor(report.pages.first()));
    printer.setFullPage(true);
    printer.setFromTo(1, report.pageCount());
}

bool printReport(const PreparedReport& report, QPrinter& printer, QString* error, bool keepPrinterLayout) {
    int from = 0, to = 0;
    // Without a page range from the print dialog, from and to stay 0, which paintReport takes as
    // all pages.
    if (printer.printRange() == QPrinter::PageRange) from = printer.fromPage(), to = printer.toPage();
    const bool ok = paintReport(report, printer, printer.resolution(), from, to, error, keepPrinterLayout, {},
                                report.settings.adjustmentFor(printer.printerName()));
    // Drawing can succeed while the printer itself reports an error; that case is still returned
    // as a failure.
    if (ok && printer.printerState() == QPrinter::Error) {
        if (error) *error = QStringLiteral("打印机报告了错误，送货单可能没有打印出来。");
        return false;
    }
    // Printed into a PDF file: its text layer reads back as printed, as renderPdf's does.
    if (ok && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return mendReportPdfTextLayer(report, printer.outputFileName(), from, to, error);
    return ok;
}

}  // namespace printing
