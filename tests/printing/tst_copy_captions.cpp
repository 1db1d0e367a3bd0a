// "联次…" of the template designer: the captions of the copies printed of each note, edited in the real
// dialog, kept in the template file and printed one copy per caption.
#include "NoteFixture.h"
#include "TypeText.h"
#include "printing/CopyCaptionsDialog.h"
#include "printing/DesignerModel.h"
#include "printing/DesignerWindow.h"
#include "reportengine/Fr3.h"
#include "reportengine/Report.h"
#include "reportengine/TemplateSettings.h"
#include "ui/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using namespace printing;
using ui::Dialogs;

// Each test drives a real DesignerWindow on a temporary copy of a template file. openDesigner must
// run first, because w() dereferences window_ without a check. cleanup then takes the window down
// before the directory that holds its file.
class TstCopyCaptions : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Created anew in init for every test. cleanup queues a No answer through it, and tests read
    // back the messages it showed and the questions it was asked.
    std::unique_ptr<ui::ScriptedDialogs> dialogs_;
    // Reset in cleanup before dir_, so the window is gone before the directory holding its file is
    // removed.
    std::unique_ptr<DesignerWindow> window_;
    // The writable copy inside dir_. The designer edits and saves it, and printedFromFile reads
    // it, so only what was saved reaches the printed pages.
    QString path_;

    DesignerWindow& w() { return *window_; }

    // Every call replaces dir_, so each opened designer works on its own fresh copy under the
    // fixed name 格式.fr3. A failing QVERIFY here returns from this helper only; the failure is
    // still recorded for the test.
    void openDesigner(const QString& templateFile) {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(QStringLiteral("格式.fr3"));
        QVERIFY(QFile::copy(templateFile, path_));
        // Owner write permission is added in case the copy came out read-only, so the designer's
        // save can overwrite it.
        QFile::setPermissions(path_, QFile::permissions(path_) | QFileDevice::WriteOwner);
        window_ = std::make_unique<DesignerWindow>(path_);
        QVERIFY(w().isLoaded());
        w().show();
        // The window must be exposed before the tests rely on its modal dialogs becoming
        // QApplication's active modal widget.
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
    }

    // Triggers "联次…" and, once its dialog is up, does what a user does in it. False when no dialog came.
    bool inCaptionsDialog(const std::function<void(CopyCaptionsDialog&)>& act) {
        bool seen = false;
        // The zero timer fires only once an event loop runs. Here that loop is the dialog's own,
        // started inside trigger(), so the lambda finds the dialog as the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<CopyCaptionsDialog*>(QApplication::activeModalWidget());
            // If the action opened no CopyCaptionsDialog, seen stays false and the caller's
            // QVERIFY fails.
            if (!d) return;
            seen = true;
            act(*d);
            if (d->isVisible()) d->reject();  // never leave a test hanging in the dialog
        });
        // trigger() returns only after the dialog has closed, so seen is settled by the time it is
        // returned.
        w().findChild<QAction*>(QStringLiteral("actCopyCaptions"))->trigger();
        return seen;
    }

    static QPlainTextEdit* edit(CopyCaptionsDialog& d) {
        return d.findChild<QPlainTextEdit*>("captionsEdit");
    }
    // A real mouse click on the named button, so the dialog's own handling runs behind it:
    // trimming, the limit check and accepting.
    static void click(CopyCaptionsDialog& d, const char* button) {
        QTest::mouseClick(d.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    // Replaces the edit's text by typing the lines, Enter between them.
    static void typeLines(CopyCaptionsDialog& d, const QStringList& lines) {
        // Ctrl+A then Delete clears the old text first. An empty list therefore just empties the
        // edit, and three lines give two Returns.
        QPlainTextEdit* e = edit(d);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Delete);
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(e, Qt::Key_Return);
            typeText(e, lines[i]);
        }
    }

    // The file as the print window prints it, filled with a note of 3 lines.
    PreparedReport printedFromFile() {
        Report r;
        QString error;
        // A failed load only warns. The page counts the tests compare then show the failure.
        if (!r.loadDeliveryNote(path_, &error)) qWarning() << error;
        r.setDataset(customerDataset());
        r.setDataset(linesDataset(3));
        return r.prepare();
    }

  private slots:
    // Every test gets fresh ScriptedDialogs, so messages and asked start empty.
    void init() { dialogs_ = std::make_unique<ui::ScriptedDialogs>(); }
    void cleanup() {
        if (window_ && window_->isVisible()) {
            // No is queued only when the model is modified, the case in which closing the window
            // may ask whether to save. This keeps cleanup from saving or blocking.
            if (w().model().isModified()) dialogs_->answer(Dialogs::Button::No);
            window_->reject();
        }
        window_.reset();
        dialogs_.reset();
        dir_.reset();
    }

    void usualThreePartsAreSavedAndPrintedOneCopyEach() {
        openDesigner(referenceTemplatePath());
        // The baseline before any caption: one page for a note of three lines.
        const int plainPages = printedFromFile().pageCount();
        QCOMPARE(plainPages, 1);

        bool labelShown = true;
        QVERIFY(inCaptionsDialog([&](CopyCaptionsDialog& d) {
            QVERIFY(edit(d)->toPlainText().isEmpty());  // the delivered format prints one plain copy
            labelShown = d.findChild<QLabel*>("noCaptionObjectLabel")->isVisibleTo(&d);
            click(d, "presetButton");
            click(d, "okButton");
        }));
        QVERIFY(!labelShown);  // the delivered format has the caption's object
        QCOMPARE(w().model().settings().copyCaptions, CopyCaptionsDialog::usualCaptions());
        QVERIFY(w().model().isModified());

        // The designer's preview already shows the copies.
        PreparedReport previewed;
        // Replacing the showPreview hook captures the prepared pages instead of opening a preview.
        w().showPreview = [&](const PreparedReport& pages) { previewed = pages; };
        w().findChild<QAction*>("actPreview")->trigger();
        QCOMPARE(previewed.pageCount(), 3);

        // Saving writes path_, which printedFromFile reads. The three captions therefore reach the
        // printed report only after this step.
        w().findChild<QAction*>("actSave")->trigger();
        QVERIFY(!w().model().isModified());
        const std::optional<Template> saved = loadFr3(path_);
        QVERIFY(saved);
        QCOMPARE(readSettings(*saved).copyCaptions, CopyCaptionsDialog::usualCaptions());

        const PreparedReport printed = printedFromFile();
        QCOMPARE(printed.pageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // Page i carries caption i, so the copies come out in the order of the list.
            const PreparedItem* caption = printed.pages[i].object(QLatin1String(kCopyCaptionObject));
            QVERIFY(caption);
            QCOMPARE(caption->text, CopyCaptionsDialog::usualCaptions()[i]);
            QCOMPARE(printed.pages[i].findText(QStringLiteral("东方五金商行")).size(), 1);  // the whole note
        }

        // Reopened, the dialog shows them; emptied, the format prints one plain copy again.
        QVERIFY(inCaptionsDialog([&](CopyCaptionsDialog& d) {
            QCOMPARE(edit(d)->toPlainText(), CopyCaptionsDialog::usualCaptions().join('\n'));
            // An empty list clears the edit; OK then takes the captions away.
            typeLines(d, {});
            click(d, "okButton");
        }));
        QVERIFY(w().model().settings().copyCaptions.isEmpty());
        w().findChild<QAction*>("actSave")->trigger();
        QCOMPARE(printedFromFile().pageCount(), plainPages);
        // Nothing in the test asked the user a question, such as whether to save.
        QVERIFY(dialogs_->asked.empty());
    }

    void typedCaptionsAreTrimmedAndBlankLinesDropped() {
        openDesigner(referenceTemplatePath());
        QVERIFY(inCaptionsDialog([&](CopyCaptionsDialog& d) {
            // Five typed lines give three captions. Outer spaces are cut, inner ones kept ("  白联
            // 存根 " becomes "白联 存根"), and the empty and all-blank lines are dropped.
            typeLines(d, {"  白联 存根 ", "", "红联 客户", "   ", "黄联 回单"});
            click(d, "okButton");
        }));
        QCOMPARE(w().model().settings().copyCaptions, (QStringList{"白联 存根", "红联 客户", "黄联 回单"}));
        // Undone as any edit of the template.
        w().findChild<QAction*>("actUndo")->trigger();
        QVERIFY(w().model().settings().copyCaptions.isEmpty());
    }

    // Cancel after the preset changes neither the captions nor the modified flag.
    void cancelLeavesTheTemplateAlone() {
        openDesigner(referenceTemplatePath());
        QVERIFY(inCaptionsDialog([&](CopyCaptionsDialog& d) {
            click(d, "presetButton");
            click(d, "cancelButton");
        }));
        QVERIFY(w().model().settings().copyCaptions.isEmpty());
        QVERIFY(!w().model().isModified());
    }

    void moreThanTheLimitIsRefusedAndTheDialogStays() {
        openDesigner(referenceTemplatePath());
        bool stayedOpen = false;
        QVERIFY(inCaptionsDialog([&](CopyCaptionsDialog& d) {
            QStringList many;
            // One line more than kMaxCopies.
            for (int i = 1; i <= kMaxCopies + 1; ++i) many << QStringLiteral("第%1联").arg(i);
            typeLines(d, many);
            click(d, "okButton");
            // Read right after OK: had OK been accepted, the dialog would already be hidden.
            stayedOpen = d.isVisible();
            typeLines(d, many.mid(0, kMaxCopies));  // at the limit it is taken
            click(d, "okButton");
        }));
        QVERIFY(stayedOpen);
        // Exactly one message, and it names the limit.
        QCOMPARE(dialogs_->messages().size(), 1);
        QVERIFY(dialogs_->messages().first().contains(QString::number(kMaxCopies)));
        QCOMPARE(w().model().settings().copyCaptions.size(), kMaxCopies);
    }

    void aFormatWithoutTheCaptionObjectSaysSo() {
        // The 套打 format lacks the caption object, so the dialog shows its notice label.
        openDesigner(QStringLiteral(TRFP_SOURCE_DIR "/templates/送货单(套打).fr3"));
        QVERIFY(!w().model().object(QLatin1String(kCopyCaptionObject)));
        bool labelShown = false;
        QVERIFY(inCaptionsDialog([&](CopyCaptionsDialog& d) {
            labelShown = d.findChild<QLabel*>("noCaptionObjectLabel")->isVisibleTo(&d);
            click(d, "presetButton");
            click(d, "okButton");
        }));
        QVERIFY(labelShown);
        // The copies still print, without a caption.
        PreparedReport previewed;
        w().showPreview = [&](const PreparedReport& pages) { previewed = pages; };
        w().findChild<QAction*>("actPreview")->trigger();
        QCOMPARE(previewed.pageCount(), 3);
    }
};

// QTEST_MAIN, since these tests need a QApplication for the window and its dialogs.
QTEST_MAIN(TstCopyCaptions)
#include "tst_copy_captions.moc"
