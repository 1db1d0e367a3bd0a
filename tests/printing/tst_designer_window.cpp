// The template designer window driven like a user: clicking, dragging handles, arrow keys and the tool
// bar on the delivered template (a copy in a temporary folder), with the dialogs scripted.
#include "NoteFixture.h"
#include "TestDatabase.h"
#include "data/DataHub.h"
#include "printing/DesignerCanvas.h"
#include "printing/DesignerModel.h"
#include "printing/DesignerWindow.h"
#include "printing/TSprnForm.h"
#include "reportengine/Report.h"
#include "ui/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <memory>

using namespace printing;
using ui::Dialogs;

namespace {
// Absolute difference below eps, with a strict less-than, so a difference of exactly eps fails;
// the default 1e-6 suits millimetre values.
bool near(double a, double b, double eps = 1e-6) {
    return std::abs(a - b) < eps;
}
// True when the value is within 1e-6 of its nearest integer, which is how the tests tell that
// snapping landed on a whole millimetre: 20.0000004 passes, 19.5 fails.
bool wholeMm(double mm) {
    return near(mm, std::round(mm), 1e-6);
}
}  // namespace

// Each private slot is one test. QtTest runs init before and cleanup after every test and every
// data row, so each one starts from a fresh copy of the template and a new window. The helpers
// treat scene units as millimetres: geometry, inBand and the band origins are added and compared
// in mm, and pxPerMm converts them to screen pixels.
class TstDesignerWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Holds the queued answers and records every question and message; created before the window
    // in init and destroyed after it in cleanup.
    std::unique_ptr<ui::ScriptedDialogs> dialogs_;
    // Reset in cleanup before dialogs_ and dir_, so the window goes before the scripted answers
    // and before the folder that holds its file.
    std::unique_ptr<DesignerWindow> window_;
    // The template copy inside dir_, which tests save to, reload from or overwrite directly.
    QString path_;

    DesignerWindow& w() { return *window_; }
    // Looks up the child named "designView" and dereferences it without a check, so every test
    // relies on the window having that child.
    DesignerCanvas& canvas() { return *w().findChild<DesignerCanvas*>("designView"); }
    DesignerModel& model() { return w().model(); }
    QWidget* viewport() { return canvas().viewport(); }
    // mapFromScene returns a whole-pixel QPoint, so a scene point can move by up to half a pixel
    // on the way to the viewport; tests that compare positions either allow for that or map back
    // through mapToScene.
    QPoint at(QPointF scene) { return canvas().mapFromScene(scene); }
    // The horizontal scale of the canvas transform, i.e. screen pixels per scene millimetre at the
    // current zoom; at 125% it is 1.25 times the value at 100%.
    double pxPerMm() { return canvas().transform().m11(); }
    // Fails the current test when the action is missing or disabled, so triggering a disabled
    // action is reported rather than being silently ignored.
    void trigger(const char* action) {
        QAction* a = w().findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY2(a, action);
        QVERIFY2(a->isEnabled(), action);
        a->trigger();
    }
    // No null check: the action must exist under that object name.
    bool enabled(const char* action) {
        return w().findChild<QAction*>(QString::fromLatin1(action))->isEnabled();
    }
    // Clicks the centre of the object's rectangle as the canvas reports it, so it hits the object
    // at any zoom because at() maps through the current transform.
    void click(const QString& object, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(viewport(), Qt::LeftButton, mods, at(canvas().objectRect(object).center()));
    }
    // A drag with the left button, in a few steps as a hand does it.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        // Press at from, four moves at quarter steps, release at to: from (0,0) to (40,8) passes
        // (10,2), (20,4), (30,6) and ends at (40,8), so the canvas sees a real drag rather than a
        // jump.
        QTest::mousePress(viewport(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(viewport(), from + (to - from) * i / 4);
        QTest::mouseRelease(viewport(), Qt::LeftButton, mods, to);
    }
    // Object geometry in millimetres from the model, independent of zoom and pixel rounding.
    QRectF geometry(const QString& name) { return model().geometryMm(name); }
    // A point given in mm relative to a band's top-left corner, converted to scene coordinates.
    QPointF inBand(const QString& band, QPointF mm) { return canvas().bandOrigin(band) + mm; }

  private slots:
    // Gives every test its own writable template under a non-ASCII file name, so saving and
    // reloading never touch the delivered template.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(QStringLiteral("送货单.fr3"));
        QVERIFY(QFile::copy(referenceTemplatePath(), path_));
        // QFile::copy carries over the source's permissions, so owner write permission is added;
        // otherwise a read-only source would make saving fail.
        QFile::setPermissions(path_, QFile::permissions(path_) | QFileDevice::WriteOwner);
        // Made before the window so that any question the window asks is already answered from the
        // script.
        dialogs_ = std::make_unique<ui::ScriptedDialogs>();
        window_ = std::make_unique<DesignerWindow>(path_);
        // Stops the test at once if the copied template did not load, before any click relies on
        // its objects.
        QVERIFY(w().isLoaded());
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        // Key clicks in the tests are sent to the canvas, and arrow and Delete shortcuts need it
        // to hold focus.
        canvas().setFocus();
    }
    // Closing a modified window asks whether to save; queuing No discards the changes, so no test
    // leaves a saved file or an unanswered question behind. The objects then go in reverse order
    // of creation.
    void cleanup() {
        if (window_ && window_->isVisible()) {
            if (model().isModified()) dialogs_->answer(Dialogs::Button::No);
            window_->reject();
        }
        window_.reset();
        dialogs_.reset();
        dir_.reset();
    }

    // Selection rules: a plain click replaces the selection, a Shift click toggles one object, and
    // a rubber band selects what it touches.
    void clickSelectsShiftAddsRubberBandTouches() {
        click("khmc");
        QCOMPARE(model().selection(), QStringList{"khmc"});
        click("lxdh", Qt::ShiftModifier);
        QCOMPARE(model().selection(), (QStringList{"khmc", "lxdh"}));
        click("khmc", Qt::ShiftModifier);  // Shift on a selected one takes it out
        QCOMPARE(model().selection(), QStringList{"lxdh"});

        // From the paper left of the bands over the first two cells of the data band.
        const QPointF origin = canvas().bandOrigin("MasterData1");
        // Starts 3 mm from the paper's left edge and 1 mm below the data band's top, and ends 15
        // mm right and 3 mm down inside the band. The expected list is compared in order, so dxh
        // must come before dmc.
        drag(at(QPointF(3, origin.y() + 1)), at(origin + QPointF(15, 3)));
        QCOMPARE(model().selection(), (QStringList{"dxh", "dmc"}));

        // A click on an empty place clears the selection.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(inBand("PageFooter1", QPointF(100, 25))));
        // PageFooter1 at (100, 25) holds no object, so the click lands on empty band area.
        QVERIFY(model().selection().isEmpty());
    }

    // Plain arrows move by 0.5 mm and Ctrl+arrows by 0.1 mm, in the arrow's direction.
    void arrowKeysMoveWithoutSnapping_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QPointF>("delta");
        QTest::newRow("right") << int(Qt::Key_Right) << Qt::KeyboardModifiers() << QPointF(0.5, 0);
        QTest::newRow("left") << int(Qt::Key_Left) << Qt::KeyboardModifiers() << QPointF(-0.5, 0);
        QTest::newRow("down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << QPointF(0, 0.5);
        QTest::newRow("up") << int(Qt::Key_Up) << Qt::KeyboardModifiers() << QPointF(0, -0.5);
        QTest::newRow("ctrl right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                    << QPointF(0.1, 0);
        QTest::newRow("ctrl up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << QPointF(0, -0.1);
    }
    // Snapping is checked to be on first: a 0.1 mm step rounded to whole millimetres would come
    // back to where it started, so moves that keep the full delta show that keys bypass the grid.
    void arrowKeysMoveWithoutSnapping() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QPointF, delta);
        QVERIFY(canvas().snapToGrid());
        click("khmc");
        const QRectF before = geometry("khmc");
        QTest::keyClick(&canvas(), Qt::Key(key), mods);
        QVERIFY(near(geometry("khmc").x(), before.x() + delta.x()));
        QVERIFY(near(geometry("khmc").y(), before.y() + delta.y()));
        // Only the position changes; the width and height stay exactly as before.
        QCOMPARE(geometry("khmc").size(), before.size());
    }

    // Runs the same drag with the grid on and off.
    void dragMovesTheSelectionSnappedAsOneUndoStep_data() {
        QTest::addColumn<bool>("snap");
        QTest::newRow("snapping") << true;
        QTest::newRow("free") << false;
    }
    void dragMovesTheSelectionSnappedAsOneUndoStep() {
        QFETCH(bool, snap);
        QAction* snapAct = w().findChild<QAction*>("actSnap");
        // Snapping starts on in a freshly loaded window; triggering the checkable action once
        // turns it off.
        QVERIFY(snapAct->isChecked());
        if (!snap) snapAct->trigger();
        QCOMPARE(canvas().snapToGrid(), snap);

        click("khmc");
        click("lxdh", Qt::ShiftModifier);
        const QRectF khmc = geometry("khmc"), lxdh = geometry("lxdh");
        const QPoint from = at(canvas().objectRect("khmc").center());
        // The drag is 4.3 and 1.3 mm rounded to whole pixels, so the expected values are worked
        // out from by / pxPerMm rather than from 4.3; at 3.78 px/mm, for instance, 4.3 mm becomes
        // 16 px, which is 4.23 mm.
        const QPoint by(qRound(4.3 * pxPerMm()), qRound(1.3 * pxPerMm()));
        drag(from, from + by);
        const QPointF moved = geometry("khmc").topLeft() - khmc.topLeft();
        if (snap) {
            // Onto the whole millimetre nearest to where the hand left it (khmc starts at y 19.5).
            QVERIFY(wholeMm(geometry("khmc").x()) && wholeMm(geometry("khmc").y()));
            // With snapping, the position is the nearest whole mm to where the pointer left it,
            // for each axis separately.
            QVERIFY(near(geometry("khmc").x(), std::round(khmc.x() + by.x() / pxPerMm())));
            QVERIFY(near(geometry("khmc").y(), std::round(khmc.y() + by.y() / pxPerMm())));
        } else {
            // Without snapping, the move equals the pixel offset in mm, within 0.05 mm to allow
            // for mapping the press point.
            QVERIFY2(near(moved.x(), by.x() / pxPerMm(), 0.05), qPrintable(QString::number(moved.x())));
            QVERIFY(near(moved.y(), by.y() / pxPerMm(), 0.05));
        }
        // The other selected object moved with it.
        QVERIFY(near(geometry("lxdh").x() - lxdh.x(), moved.x()));
        QVERIFY(near(geometry("lxdh").y() - lxdh.y(), moved.y()));

        // One undo puts both objects back exactly and clears the modified flag, and leaves Undo
        // disabled, which shows the drag was recorded as a single step.
        trigger("actUndo");
        QCOMPARE(geometry("khmc"), khmc);
        QCOMPARE(geometry("lxdh"), lxdh);
        QVERIFY(!model().isModified());
        QVERIFY(!enabled("actUndo"));
        // Redo applies the same move again.
        trigger("actRedo");
        QVERIFY(near(geometry("khmc").x() - khmc.x(), moved.x()));
    }

    // alone adds Alt to the drag, which is expected to resize only the clicked title and leave the
    // column below it unchanged.
    void edgeHandleWidensTheColumn_data() {
        QTest::addColumn<bool>("alone");
        QTest::addColumn<bool>("snap");
        QTest::newRow("column, snapping") << false << true;
        QTest::newRow("column, free") << false << false;
        QTest::newRow("alt: the title alone") << true << true;
    }
    // Drags btmc's right edge. Without Alt, the cells under it in the same column (dmc, kmc) share
    // that border: their right edges follow it, and the next column's cells (dggxh, kggxh) move
    // their left edges there while keeping their right edges, so they narrow.
    void edgeHandleWidensTheColumn() {
        QFETCH(bool, alone);
        QFETCH(bool, snap);
        if (!snap) w().findChild<QAction*>("actSnap")->trigger();
        const QStringList column{"btmc", "dmc", "kmc"}, next{"btggxh", "dggxh", "kggxh"};
        QHash<QString, QRectF> before;
        for (const QString& n : column + next) before.insert(n, geometry(n));

        click("btmc");
        // handlePos gives an empty optional when the selection has no such handle; it is checked
        // before being dereferenced.
        const auto handle = canvas().handlePos(DesignerCanvas::Handle::Right);
        QVERIFY(handle);
        const QPoint from = at(*handle);
        const QPoint to = from + QPoint(qRound(5.3 * pxPerMm()), 0);
        drag(from, to, alone ? Qt::AltModifier : Qt::NoModifier);

        const double right = geometry("btmc").right();
        // With snapping the new right edge is rounded to whole mm, e.g. 47.7 + 5.3 = 53.0. Free
        // dragging allows 0.3 mm for pixel rounding of the 5.3 mm offset.
        const double expected =
            snap ? std::round(before["btmc"].right() + 5.3) : before["btmc"].right() + 5.3;
        QVERIFY2(near(right, expected, snap ? 1e-6 : 0.3), qPrintable(QString::number(right)));
        // Dragging the right handle never moves the left edge.
        QVERIFY(near(geometry("btmc").left(), before["btmc"].left()));
        for (int i = 1; i < 3; ++i) {
            const QRectF cell = geometry(column[i]), neighbour = geometry(next[i]);
            if (alone) {
                QCOMPARE(cell, before[column[i]]);
                QCOMPARE(neighbour, before[next[i]]);
            } else {
                QVERIFY2(near(cell.right(), right, 1e-4), qPrintable(column[i]));
                QVERIFY2(near(neighbour.left(), right, 1e-4), qPrintable(next[i]));
                QVERIFY(near(neighbour.right(), before[next[i]].right(), 1e-4));  // it narrowed
            }
        }
        // btggxh's left edge stays put exactly when Alt was held, and moves in the other rows.
        QCOMPARE(geometry("btggxh").left() == before["btggxh"].left(), alone);

        // A single undo restores all six cells, in the title row and the rows below it.
        trigger("actUndo");  // the whole drag is one step
        for (const QString& n : column + next) QCOMPARE(geometry(n), before[n]);
    }

    // Dragging the bottom-right handle 2 mm right and 1 mm up changes the width by +2 and the
    // height by −1 while the top-left corner stays fixed.
    void cornerHandleResizesTwoEdges() {
        click("lbcl");
        const QRectF before = geometry("lbcl");
        const QPoint from = at(*canvas().handlePos(DesignerCanvas::Handle::BottomRight));
        drag(from, from + QPoint(qRound(2 * pxPerMm()), qRound(-1 * pxPerMm())));
        QVERIFY(near(geometry("lbcl").width(), before.width() + 2, 0.01));
        QVERIFY(near(geometry("lbcl").height(), before.height() - 1, 0.01));
        QCOMPARE(geometry("lbcl").topLeft(), before.topLeft());
    }

    // Each Ctrl+wheel notch of 120 changes the zoom by 0.25: 1.0 goes to 1.25, and two notches
    // down give 0.75. The zoom box text follows the zoom.
    void zoomByCtrlWheelAndTheZoomBox() {
        auto* box = w().findChild<QComboBox*>("zoomBox");
        QCOMPARE(box->currentText(), QStringLiteral("100%"));
        const double realSize = pxPerMm();
        const QPoint over = at(canvas().objectRect("khmc").center());
        // The wheel event is aimed at khmc's position and sent straight to the viewport, with the
        // given modifiers and no pixel delta.
        const auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
            QWheelEvent e(over, viewport()->mapToGlobal(over), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport(), &e);
        };
        wheel(120, Qt::ControlModifier);
        QCOMPARE(canvas().zoom(), 1.25);
        QCOMPARE(box->currentText(), QStringLiteral("125%"));
        QVERIFY(near(pxPerMm(), realSize * 1.25));
        wheel(-120, Qt::ControlModifier);
        wheel(-120, Qt::ControlModifier);
        QCOMPARE(canvas().zoom(), 0.75);
        wheel(-120, Qt::NoModifier);  // scrolls, does not zoom
        QCOMPARE(canvas().zoom(), 0.75);

        box->setCurrentIndex(box->findText(QStringLiteral("200%")));
        // setCurrentIndex does not emit activated, which QComboBox sends only for user choices, so
        // the signal is emitted by hand to act as one.
        emit box->activated(box->currentIndex());
        QCOMPARE(canvas().zoom(), 2.0);
        // Clicking still finds the objects at the new scale.
        click("dmc");
        QCOMPARE(model().selection(), QStringList{"dmc"});
    }

    // New objects go into the band that was last clicked, with their top-left at the click point,
    // and become the only selection.
    void toolBarAddsIntoTheBandClicked() {
        // PageFooter1 holds no object at (150, 12), so the click picks a spot without selecting
        // anything.
        const QPointF spot(150, 12);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(inBand("PageFooter1", spot)));
        trigger("actText");
        QCOMPARE(model().selection().size(), 1);
        const QString text = model().selection().first();
        QCOMPARE(model().bandOf(text), QStringLiteral("PageFooter1"));
        QCOMPARE(geometry(text).topLeft(), spot);
        QCOMPARE(model().object(text)->text, QStringLiteral("文本"));

        // actField opens a popup; the queued answer becomes the new field's text, and the popup
        // caption is checked to offer the customer-name field.
        dialogs_->answerPopup(QStringLiteral("[sdbst.\"名称\"]"));
        trigger("actField");
        QCOMPARE(dialogs_->asked.back().kind, QStringLiteral("popup"));
        QVERIFY(dialogs_->asked.back().caption.contains(QStringLiteral("[xhbdbst.\"客户名称\"]")));
        const QString field = model().selection().first();
        QVERIFY(field != text);
        QCOMPARE(model().object(field)->text, QStringLiteral("[sdbst.\"名称\"]"));
        QCOMPARE(model().bandOf(field), QStringLiteral("PageFooter1"));

        // A text clicked in near the bottom of the 5 mm data band stays inside it.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(inBand("MasterData1", QPointF(150, 4.5))));
        trigger("actText");
        const QString low = model().selection().first();
        QCOMPARE(model().bandOf(low), QStringLiteral("MasterData1"));
        QVERIFY(near(geometry(low).top(), 0, 1e-5));
        QVERIFY(near(geometry(low).left(), 150));

        // With the selection's band when the last click was outside the bands.
        click("dje");
        // A Shift click on the paper at (3, 3), outside every band, leaves dje selected, so the
        // rectangle goes into dje's band.
        QTest::mouseClick(viewport(), Qt::LeftButton, {Qt::ShiftModifier}, at(QPointF(3, 3)));
        trigger("actRect");
        const QString rect = model().selection().first();
        QCOMPARE(model().object(rect)->kind, ObjectKind::Shape);
        QCOMPARE(model().bandOf(rect), QStringLiteral("MasterData1"));

        // Every queued answer was used, so none is left over to answer a later question.
        QVERIFY(dialogs_->allScripted());
        // Undo removes only the last addition, the rectangle; the earlier text stays.
        trigger("actUndo");
        QVERIFY(!model().object(rect));
        QVERIFY(model().object(low));
    }

    // A 40 × 20 blue PNG and a .png file holding only text bytes, both in the temporary folder.
    void pictureFromAFile() {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QString file = dir_->filePath("logo.png");
        QVERIFY(img.save(file));
        const QString broken = dir_->filePath("broken.png");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("no picture") > 0);
        f.close();

        // The unreadable file gets a message and leaves the model unmodified, so nothing was
        // inserted.
        dialogs_->answerFile(broken);
        trigger("actPicture");
        QVERIFY(dialogs_->lastMessage().contains(QStringLiteral("不是可以读取的图片")));
        QVERIFY(!model().isModified());

        dialogs_->answerFile(file);
        trigger("actPicture");
        // The inserted picture keeps the file's bytes, and they decode back to the original 40 ×
        // 20 size.
        const ReportObject* o = model().object(model().selection().first());
        QVERIFY(o);
        QCOMPARE(o->kind, ObjectKind::Picture);
        QCOMPARE(QImage::fromData(o->picture).size(), img.size());
    }

    // shdno is among the printed objects that may not be deleted: Delete shows one message naming
    // it and changes nothing.
    void deleteRefusesThePrintedObjects() {
        click("shdno");
        QTest::keyClick(&canvas(), Qt::Key_Delete);
        QCOMPARE(dialogs_->messages().size(), 1);
        QVERIFY(dialogs_->lastMessage().contains(QStringLiteral("shdno")));
        QVERIFY(dialogs_->lastMessage().contains(QStringLiteral("必需")));
        QVERIFY(model().object("shdno"));
        QVERIFY(!model().isModified());

        // With a printed object among several, nothing goes.
        click("lbno", Qt::ShiftModifier);
        trigger("actDelete");
        QVERIFY(model().object("lbno") && model().object("shdno"));

        click("lbno");
        QTest::keyClick(&canvas(), Qt::Key_Delete);
        QVERIFY(!model().object("lbno"));
        // After deleting, the selection is empty and actDelete is disabled.
        QVERIFY(!enabled("actDelete"));
        // Ctrl+Z and Ctrl+Y on the canvas undo and redo the delete, like the tool bar actions.
        QTest::keyClick(&canvas(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(model().object("lbno"));
        QVERIFY(enabled("actRedo"));
        QTest::keyClick(&canvas(), Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!model().object("lbno"));
        // Two messages in all: one for the Delete key on shdno and one for the mixed selection.
        // The successful delete and the undo and redo added none.
        QCOMPARE(dialogs_->messages().size(), 2);
    }

    // Copy puts text naming the object on the system clipboard; paste adds a selected copy with a
    // new name, the same text and band, and x shifted by 2 mm.
    void copyAndPasteThroughTheClipboard() {
        click("lbkhmc");
        QTest::keyClick(&canvas(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("lbkhmc")));
        QTest::keyClick(&canvas(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(model().selection().size(), 1);
        const QString copy = model().selection().first();
        QVERIFY(copy != QStringLiteral("lbkhmc"));
        QCOMPARE(model().object(copy)->text, QStringLiteral("客户名称："));
        QCOMPARE(model().bandOf(copy), QStringLiteral("PageHeader1"));
        QVERIFY(near(geometry(copy).x(), geometry("lbkhmc").x() + 2));

        // A required object pasted gets a name of its own.
        click("shdno");
        trigger("actCopy");
        trigger("actPaste");
        // The pasted copy of a required object must differ from shdno even when case is ignored.
        QVERIFY(model().selection().first().compare(QStringLiteral("shdno"), Qt::CaseInsensitive) != 0);
    }

    // The user's session from the issue: move the customer name 3 mm right, widen 名称, save; the file
    // holds the change and the preview shows it.
    void savedChangesReachTheFileAndThePreview() {
        // showPreview is replaced so each preview is collected in the list instead of shown.
        QList<PreparedReport> previews;
        w().showPreview = [&](const PreparedReport& r) { previews << r; };
        trigger("actPreview");
        QCOMPARE(previews.size(), 1);
        // pages.value(0) returns an empty page when there is none, so a missing page shows up as a
        // null object rather than a crash.
        const PreparedItem* before = previews[0].pages.value(0).object("khmc");
        QVERIFY(before);
        QCOMPARE(before->text, QStringLiteral("示例客户"));  // no note: the sample data

        click("khmc");
        // Six presses of 0.5 mm move khmc 3 mm right, from x 20 to the 23 read back after saving.
        for (int i = 0; i < 6; ++i) QTest::keyClick(&canvas(), Qt::Key_Right);
        click("btmc");
        const QPoint from = at(*canvas().handlePos(DesignerCanvas::Handle::Right));
        drag(from, from + QPoint(qRound(5 * pxPerMm()), 0));
        // A trailing '*' in the title marks unsaved changes; saving removes it.
        QVERIFY(w().windowTitle().endsWith('*'));
        trigger("actSave");
        QVERIFY(!model().isModified());
        QVERIFY(!w().windowTitle().endsWith('*'));

        // A separate model loaded from the saved file proves the changes reached disk, not just
        // memory.
        DesignerModel reloaded;
        QVERIFY(reloaded.load(path_));
        QVERIFY(near(reloaded.geometryMm("khmc").x(), 23, 1e-3));
        // The border snaps to whole millimetres: 47.7 + 5 lands on 53, so 名称 is 44 mm wide.
        QVERIFY(near(reloaded.geometryMm("btmc").width(), 44, 1e-3));
        QVERIFY(near(reloaded.geometryMm("kmc").width(), 44, 1e-3));

        trigger("actPreview");
        QCOMPARE(previews.size(), 2);
        const PreparedItem* after = previews[1].pages.value(0).object("khmc");
        QVERIFY(after);
        // The second preview is made from the saved template, so khmc is exactly 3 mm further
        // right.
        QVERIFY(near(after->rect.left() - before->rect.left(), 3, 1e-3));
        QVERIFY(near(previews[1].pages[0].object("dmc")->rect.width(), 44, 1e-3));

        // With a current note, its data; the template is the one in memory.
        click("khmc");
        QTest::keyClick(&canvas(), Qt::Key_Right);
        QString fileGiven;
        // The hook gets the template being edited and the file path, and returns a report filled
        // with the customer data.
        w().noteReport = [&](const Template& tpl, const QString& file) -> std::optional<Report> {
            fileGiven = file;
            Report r(tpl, file);
            r.setDataset(customerDataset());
            return r;
        };
        trigger("actPreview");
        QCOMPARE(fileGiven, path_);
        const PreparedItem* note = previews[2].pages.value(0).object("khmc");
        QCOMPARE(note->text, customerDataset().rows[0].value("客户名称").toString());
        QVERIFY(near(note->rect.left() - before->rect.left(), 3.5, 1e-3));
        // A hook returning no report makes the preview fall back to the sample text.
        w().noteReport = [](const Template&, const QString&) { return std::optional<Report>(); };
        trigger("actPreview");
        QCOMPARE(previews[3].pages[0].object("khmc")->text, QStringLiteral("示例客户"));
    }

    // What the print-format window gives the designer's preview: its note in the unsaved template.
    void printWindowFillsTheTemplateBeingEdited() {
        // TSprnForm builds the designer's preview report from the template it is given: with no
        // note set it returns nothing, and with a note it fills the unsaved template.
        TestDatabase db;
        db.addDeliveredRows();
        auto hub = db.openHub();
        TSprnForm form(*hub);
        QVERIFY(!form.designerReport(model().tpl(), path_));  // no note: the designer shows samples

        NoteData note;
        note.number = QStringLiteral("2009110001");
        note.date = QStringLiteral("2009年11月07日");
        note.header = customerDataset();
        note.lines = linesDataset(2);
        form.setNote(note);
        click("khmc");
        for (int i = 0; i < 6; ++i) QTest::keyClick(&canvas(), Qt::Key_Right);
        // Taken after six right presses, so the template in memory holds khmc at 23 mm.
        const std::optional<Report> report = form.designerReport(model().tpl(), path_);
        QVERIFY(report);
        const PreparedReport pages = report->prepare();
        QCOMPARE(pages.pages[0].object("shdno")->text, note.number);
        QCOMPARE(pages.pages[0].object("khmc")->text, QStringLiteral("东方五金商行"));
        // 33 mm on the page: the 10 mm margin plus khmc's moved 23 mm.
        QVERIFY(near(pages.pages[0].object("khmc")->rect.left(), 10 + 23, 1e-3));  // margin + moved
        // Two note lines give two printed dmc cells.
        QCOMPARE(pages.pages[0].count("dmc"), 2);
        QVERIFY(dialogs_->messages().isEmpty());
    }

    // The answer to the save question decides whether the window closes and whether the change
    // reaches the file.
    void closingAsksAboutUnsavedChanges_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("yes saves") << int(Dialogs::Button::Yes) << true << true;
        QTest::newRow("no discards") << int(Dialogs::Button::No) << true << false;
        QTest::newRow("cancel stays") << int(Dialogs::Button::Cancel) << false << false;
    }
    // One right press moves khmc to 20.5 mm; the file holds that value only when Yes saved it.
    // Cancel keeps the window open and the model modified, and cleanup then answers No.
    void closingAsksAboutUnsavedChanges() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        // Unchanged: closes without a question.
        w().reject();
        QVERIFY(!w().isVisible());
        QVERIFY(dialogs_->asked.empty());
        w().show();

        click("khmc");
        QTest::keyClick(&canvas(), Qt::Key_Right);
        dialogs_->answer(Dialogs::Button(answer));
        w().reject();
        QCOMPARE(dialogs_->messages(), QStringList{QStringLiteral("报表格式已修改，是否保存？")});
        // Three buttons: save, discard and stay.
        QCOMPARE(dialogs_->asked.back().buttons.size(), 3);
        QCOMPARE(!w().isVisible(), closed);
        DesignerModel file;
        QVERIFY(file.load(path_));
        QCOMPARE(near(file.geometryMm("khmc").x(), 20.5, 1e-3), saved);
        if (!closed) QVERIFY(model().isModified());
    }

    // Reference points can only be set once a background picture is loaded; two clicks on the
    // picture, each answered with its true paper position, place it.
    void backgroundPlacedByTwoReferencePoints() {
        QVERIFY(!enabled("actReferencePoints"));
        // 2 pixels per mm across the 210 mm paper.
        QImage form(420, 290, QImage::Format_RGB32);
        form.fill(Qt::white);
        const QString file = dir_->filePath("form.png");
        QVERIFY(form.save(file));
        dialogs_->answerFile(file);
        trigger("actBackground");
        auto bg = model().settings().background;
        QVERIFY(bg && !bg->image.isEmpty());
        QVERIFY(!bg->hasReferencePoints);
        QVERIFY(canvas().backgroundShown());

        // Two clicks on the picture in the page header, each followed by where it really is on paper.
        const QPointF p1 = inBand("PageHeader1", QPointF(10, 5)),
                      p2 = inBand("PageHeader1", QPointF(150, 30));
        // The second answer uses a full-width comma, so both separators must be accepted.
        dialogs_->answerInput(QStringLiteral("25,18")).answerInput(QStringLiteral("165，43"));
        trigger("actReferencePoints");
        // Picking stays on after the first click and ends after the second.
        QVERIFY(canvas().isPickingPoint());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(p1));
        QVERIFY(canvas().isPickingPoint());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(p2));
        QVERIFY(!canvas().isPickingPoint());
        QVERIFY(model().selection().isEmpty());  // the clicks picked points, nothing else

        bg = model().settings().background;
        QVERIFY(bg->hasReferencePoints);
        QCOMPARE(bg->paperPoint1, QPointF(25, 18));
        QCOMPARE(bg->paperPoint2, QPointF(165, 43));
        // The page header prints at the top margin: paper = band + (10, 10); the picture was at 2 px/mm.
        const auto imageOf = [&](QPointF scene) {
            const QPointF paper = scene - canvas().bandOrigin("PageHeader1") + QPointF(10, 10);
            return paper * 2;
        };
        QVERIFY(near(bg->imagePoint1.x(), imageOf(canvas().mapToScene(at(p1))).x(), 1e-6));
        QVERIFY(near(bg->imagePoint2.y(), imageOf(canvas().mapToScene(at(p2))).y(), 1e-6));
        QVERIFY(dialogs_->allScripted());

        // "显示底图" switches it off in the canvas, the settings stay.
        trigger("actShowBackground");
        QVERIFY(!canvas().backgroundShown());
        QVERIFY(model().settings().background->hasReferencePoints);

        // Escape gives up picking, a cancelled input leaves the points as they were.
        trigger("actReferencePoints");
        // Escape ends picking without closing the window.
        QTest::keyClick(&canvas(), Qt::Key_Escape);
        QVERIFY(!canvas().isPickingPoint());
        QVERIFY(w().isVisible());
        trigger("actReferencePoints");
        // No input is queued, so the question counts as cancelled and the first paper point keeps
        // its value.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(p1));  // unscripted input: cancelled
        QCOMPARE(model().settings().background->paperPoint1, QPointF(25, 18));
    }

    // Band captions read the kind, a space, the band's name, two spaces and the height label. The
    // panel title shows the selected object's kind and name, or the band's kind and name when a
    // band is clicked.
    void bandsAndObjectsShowTheirKindInChinese() {
        // The delivered note's bands, as captioned above their areas.
        const QList<std::pair<QString, QString>> bands = {
            {"PageHeader1", "页眉"}, {"MasterData1", "主数据"}, {"Child1", "子带"}, {"PageFooter1", "页脚"}};
        for (const auto& [band, kind] : bands) {
            const QString caption = canvas().bandCaption(band);
            QVERIFY2(caption.startsWith(kind + " " + band + "  高 "), qPrintable(caption));
        }
        auto* title = w().findChild<QLabel*>("panelTitle");
        QVERIFY(title);
        click("khmc");
        QCOMPARE(title->text(), QString("文本 khmc"));
        click("gsbz");
        QCOMPARE(title->text(), QString("图片 gsbz"));
        trigger("actLine");
        QVERIFY2(title->text().startsWith("线条 "), qPrintable(title->text()));
        trigger("actRect");
        QVERIFY2(title->text().startsWith("矩形 "), qPrintable(title->text()));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(inBand("PageFooter1", QPointF(100, 25))));
        QCOMPARE(title->text(), QString("带区：页脚 PageFooter1"));
    }

    // The element tag, an optional Shape attribute for shape views, and the kind name expected for
    // it.
    void kindNames_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "TfrxMemoView"
                              << ""
                              << "文本";
        QTest::newRow("system text") << "TfrxSysMemoView"
                                     << ""
                                     << "系统文本";
        QTest::newRow("line") << "TfrxLineView"
                              << ""
                              << "线条";
        QTest::newRow("picture") << "TfrxPictureView"
                                 << ""
                                 << "图片";
        QTest::newRow("rectangle") << "TfrxShapeView"
                                   << "skRectangle"
                                   << "矩形";
        QTest::newRow("rounded") << "TfrxShapeView"
                                 << "skRoundRectangle"
                                 << "圆角矩形";
        QTest::newRow("ellipse") << "TfrxShapeView"
                                 << "skEllipse"
                                 << "椭圆";
        QTest::newRow("bar code, kept, not printed") << "TfrxBarCodeView"
                                                     << ""
                                                     << "条码（不打印）";
        QTest::newRow("unheard of") << "TfrxSomethingView"
                                    << ""
                                    << "不支持的对象";
        QTest::newRow("report title") << "TfrxReportTitle"
                                      << ""
                                      << "报表标题";
        QTest::newRow("page header") << "TfrxPageHeader"
                                     << ""
                                     << "页眉";
        QTest::newRow("header") << "TfrxHeader"
                                << ""
                                << "表头";
        QTest::newRow("master data") << "TfrxMasterData"
                                     << ""
                                     << "主数据";
        QTest::newRow("child") << "TfrxChild"
                               << ""
                               << "子带";
        QTest::newRow("footer") << "TfrxFooter"
                                << ""
                                << "表尾";
        QTest::newRow("summary") << "TfrxReportSummary"
                                 << ""
                                 << "报表合计";
        QTest::newRow("page footer") << "TfrxPageFooter"
                                     << ""
                                     << "页脚";
        QTest::newRow("group header") << "TfrxGroupHeader"
                                      << ""
                                      << "分组头";
        QTest::newRow("column header, kept") << "TfrxColumnHeader"
                                             << ""
                                             << "栏头（不打印）";
        QTest::newRow("unheard-of band") << "TfrxSomethingBand"
                                         << ""
                                         << "不支持的带区";
    }
    // Overwrites the template copy with a page holding one element and checks the kind name read
    // back for it.
    void kindNames() {
        QFETCH(QString, element);
        QFETCH(QString, shape);
        QFETCH(QString, kind);
        // The kind as read from a file: one object or band of that element in an otherwise plain page.
        const bool band = !element.endsWith("View");
        const QString xml =
            band ? QString("<%1 Name=\"X1\" Height=\"20\"/>").arg(element)
                 : QString(
                       "<TfrxPageHeader Name=\"B\" Height=\"40\"><%1 Name=\"X1\" Width=\"40\" "
                       "Height=\"20\"%2/>"
                       "</TfrxPageHeader>")
                       .arg(element, shape.isEmpty() ? QString() : QString(" Shape=\"%1\"").arg(shape));
        QFile f(path_);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(
            QString("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\">%1"
                    "</TfrxReportPage></TfrxReport>")
                .arg(xml)
                .toUtf8());
        f.close();
        DesignerModel m;
        QString error;
        QVERIFY2(m.load(path_, &error), qPrintable(error));
        // The page must hold exactly one band, whether that band came from the data row or is the
        // wrapping header.
        QCOMPARE(m.tpl().pages.size(), 1);
        QCOMPARE(m.tpl().pages[0].bands.size(), 1);
        const Band& b = m.tpl().pages[0].bands[0];
        if (band) {
            QCOMPARE(kindName(b), kind);
        } else {
            QCOMPARE(b.objects.size(), 1);
            QCOMPARE(kindName(b.objects[0]), kind);
        }
    }

    // The window fitted into a 1366 × 728 area, with a 16 × 40 allowance for frame and title bar,
    // must stay on screen, be no smaller than its minimum size hint, and show every visible direct
    // child and tool button within its bounds.
    void fitsA1366x768Screen() {
        // What a 1366 x 768 screen leaves with a task bar of 40 pixels.
        const QRect available(0, 0, 1366, 728);
        w().fitInto(available);
        // Lets the resize and layout settle before the sizes are read.
        QApplication::processEvents();
        // Frame and title bar included, the window lies on the screen, and its layout needs no more.
        const QSize frame(16, 40);
        QVERIFY2(
            available.contains(QRect(w().pos(), w().size() + frame)),
            qPrintable(
                QString("%1 x %2 at %3, %4").arg(w().width()).arg(w().height()).arg(w().x()).arg(w().y())));
        const QSize least = w().minimumSizeHint();
        QVERIFY2(least.width() <= w().width() && least.height() <= w().height(),
                 qPrintable(QString("needs %1 x %2").arg(least.width()).arg(least.height())));
        for (QWidget* child : w().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                QVERIFY2(w().rect().contains(child->geometry()), qPrintable(child->objectName()));
        // Every tool button shows: none is pushed into an overflow menu.
        auto* bar = w().findChild<QToolBar*>("designToolBar");
        QVERIFY(bar);
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                QVERIFY2(bar->widgetForAction(a) && bar->widgetForAction(a)->isVisible() &&
                             bar->rect().contains(bar->widgetForAction(a)->geometry()),
                         qPrintable(a->text()));
    }

    // Replaces the first five 宋体 font names in turn, since each indexOf finds the next unchanged
    // one: three objects get 方正舒体 and two get Arial.
    void fontsWithoutAFaceAreNamedOnceOnLoading() {
        QFile f(path_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(f.readAll());
        f.close();
        // Three objects in a face no machine here has, two in Arial (printed in its metric twin).
        for (const char* font : {"方正舒体", "方正舒体", "Arial", "方正舒体", "Arial"})
            xml.replace(xml.indexOf("Font.Name=\"宋体\""), QString("Font.Name=\"宋体\"").size(),
                        QString("Font.Name=\"%1\"").arg(QString::fromUtf8(font)));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        f.close();
        DesignerWindow again(path_);
        QVERIFY(again.isLoaded());
        // The status notice names the missing face once even though three objects use it, and does
        // not mention Arial.
        const QString notice = again.findChild<QLabel*>("statusLabel")->text();
        QCOMPARE(notice.count("方正舒体"), 1);
        QVERIFY(!notice.contains("Arial"));
        // The window on the unchanged template shows no font notice.
        QVERIFY(!w().findChild<QLabel*>("statusLabel")->text().contains("字体"));  // the delivered note: none
    }

    // The hook receives the current settings and returns them with an adjustment for Printer A.
    // That is stored in the template settings, marks the model modified and can be undone.
    void printerAdjustmentsAreKeptWithTheTemplate() {
        std::optional<TemplateSettings> given;
        w().adjustPrinters = [&](const TemplateSettings& s) -> std::optional<TemplateSettings> {
            given = s;
            TemplateSettings out = s;
            out.setAdjustment({QStringLiteral("Printer A"), 1.5, -0.5, 1.002});
            return out;
        };
        trigger("actPrinterAdjustments");
        QVERIFY(given);
        QCOMPARE(model().settings().adjustmentFor("Printer A").dxMm, 1.5);
        QVERIFY(model().isModified());
        trigger("actUndo");
        QVERIFY(model().settings().adjustmentFor("Printer A").isIdentity());

        // A hook returning no settings leaves the model unmodified.
        w().adjustPrinters = [](const TemplateSettings&) { return std::optional<TemplateSettings>(); };
        trigger("actPrinterAdjustments");
        QVERIFY(!model().isModified());
    }
};

// Creates the application object and runs every private slot as a test, in order of declaration.
QTEST_MAIN(TstDesignerWindow)
#include "tst_designer_window.moc"
