// The designer's property panel on the delivered template: each kind of field reaching the model as one
// undo step, the refusals to rename, inserting a field, several selected objects, bands and the page.
#include "NoteFixture.h"
#include "TypeText.h"
#include "printing/DesignerCanvas.h"
#include "printing/DesignerModel.h"
#include "printing/DesignerPanel.h"
#include "printing/DesignerWindow.h"
#include "reportengine/Report.h"
#include "ui/ScriptedDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace printing;

namespace {

struct Designer {
    DesignerModel model;
    std::unique_ptr<DesignerPanel> panel;
    Designer() {
        QString error;
        if (!model.load(referenceTemplatePath(), &error)) qWarning() << error;
        panel = std::make_unique<DesignerPanel>(model);
        // The fixed size keeps every field of the panel inside the window, so mouse clicks and key
        // presses reach the widgets the tests name.
        panel->resize(280, 1000);  // every field in sight: clicks land where the field is
        panel->show();
        panel->activateWindow();
        // enter() depends on focus, Return keys and focus-out commits, so the panel is shown and
        // activated first. If activation fails, the fixture only warns, and the later comparisons
        // fail instead.
        if (!QTest::qWaitForWindowActive(panel.get())) qWarning() << "panel not active";
    }
    // Finds a panel widget by its object name. A missing one is reported and returned as null, so
    // callers check it with QVERIFY or fail where they use it.
    template <class W>
    W* field(const QString& name) {
        W* w = panel->findChild<W*>(name);
        if (!w) qWarning() << "no field" << name;
        return w;
    }
    // "page", "band:Name" or object names separated by ","
    void show(const QString& target) {
        // The target string chooses the panel view: the page, a band, or a selection made in the
        // model first.
        if (target == QLatin1String("page")) {
            panel->showPage();
        } else if (target.startsWith(QLatin1String("band:"))) {
            // mid(5) drops the "band:" prefix, so "band:Child1" shows band "Child1".
            panel->showBand(target.mid(5));
        } else {
            // The model's selection is set before showSelection(), because the panel reads what it
            // shows from the model. For example, "khmc,lxdh,ywy" selects three objects.
            model.select(target.split(QLatin1Char(',')));
            panel->showSelection();
        }
    }
};

// Formats with a fixed number of decimals: mm(12.3) gives "12.30" and mm(12, 1) gives "12.0".
// Expected strings in the data table must use the same form.
QString mm(double v, int decimals = 2) {
    return QString::number(v, 'f', decimals);
}

// A property of the model as text, for the table's expected values.
QString modelValue(const DesignerModel& m, const QString& target, const QString& prop) {
    // For a comma list, object properties are read from the first name only.
    const QString name = target.section(QLatin1Char(','), 0, 0);
    // The selection is answered before any target checks, so it works for every target. The rename
    // row reads the new name from here.
    if (prop == QLatin1String("selection")) return m.selection().join(QLatin1Char(','));
    if (target.startsWith(QLatin1String("band:"))) {
        const Band* b = m.band(target.mid(5));
        if (!b) return "no band";
        // The band height is converted from stored units to millimetres with two decimals, so 6 mm
        // compares as "6.00".
        if (prop == QLatin1String("bandHeight")) return mm(unitsToMm(b->height));
        // The row count and the fill mode are joined with a space, as in "10 rmCount".
        if (prop == QLatin1String("toNRows"))
            return QStringLiteral("%1 %2").arg(b->toNRows).arg(b->toNRowsMode);
    }
    if (target == QLatin1String("page")) {
        const DesignerModel::PageSetup s = m.pageSetup();
        // The paper is written as size code, width×height with one decimal, and the orientation
        // word from the landscape flag. For example: "9 210.0×297.0 纵向".
        if (prop == QLatin1String("paper"))
            return QStringLiteral("%1 %2×%3 %4")
                .arg(s.paperSize)
                .arg(mm(s.paperWidth, 1), mm(s.paperHeight, 1), s.landscape ? "横向" : "纵向");
        // Margins are listed in the order left, right, top, bottom, each with one decimal.
        if (prop == QLatin1String("margins"))
            return QStringList{mm(s.leftMargin, 1), mm(s.rightMargin, 1), mm(s.topMargin, 1),
                               mm(s.bottomMargin, 1)}
                .join(' ');
    }
    // Any other target is an object. If the name is missing, the text "no object" is returned, so
    // the comparison fails with readable output instead of dereferencing null.
    const ReportObject* o = m.object(name);
    if (!o) return "no object";
    // Geometry and resolved font are fetched on every call, even for properties such as text that
    // do not use them.
    const QRectF g = m.geometryMm(name);
    const ResolvedFont f = m.font(name);
    if (prop == QLatin1String("left")) return mm(g.x());
    if (prop == QLatin1String("top")) return mm(g.y());
    if (prop == QLatin1String("width")) return mm(g.width());
    if (prop == QLatin1String("height")) return mm(g.height());
    // The point size has one decimal, so 12 compares as "12.0".
    if (prop == QLatin1String("fontSize")) return mm(f.pointSize, 1);
    if (prop == QLatin1String("fontName")) return f.name;
    if (prop == QLatin1String("bold")) return f.bold() ? "true" : "false";
    if (prop == QLatin1String("italic")) return f.italic() ? "true" : "false";
    if (prop == QLatin1String("underline")) return f.underline() ? "true" : "false";
    // Alignment enums compare as their integer values, for example "3" for the block-alignment
    // row.
    if (prop == QLatin1String("hAlign")) return QString::number(int(o->hAlign));
    if (prop == QLatin1String("vAlign")) return QString::number(int(o->vAlign));
    if (prop == QLatin1String("wordWrap")) return o->wordWrap ? "true" : "false";
    if (prop == QLatin1String("frameTyp")) return QString::number(o->frame.typ);
    if (prop == QLatin1String("frameWidth")) return mm(unitsToMm(o->frame.width));
    // Kind and format string are joined with '|', so an object with neither compares as "|".
    if (prop == QLatin1String("format")) return o->displayFormat.kind + '|' + o->displayFormat.formatStr;
    if (prop == QLatin1String("text")) return o->text;
    // An unrecognised property name becomes part of the failure message rather than matching by
    // accident.
    return "unknown property " + prop;
}

// Enters value into a field the way a user finishes it: typed and Enter, a click, a choice in a list.
void enter(QWidget* w, const QString& value) {
    // The order matters: check boxes first, then QAbstractSpinBox (which covers both QSpinBox and
    // QDoubleSpinBox), combo boxes, and plain line edits last.
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        // A click toggles the box and ignores the value. Check-box rows therefore give an empty
        // value and expect the opposite of the template's state.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));  // on the box
    } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        // Selecting everything before typing replaces the old text. Return then finishes the edit
        // as a user would.
        s->setFocus();
        s->selectAll();
        typeText(s, value);
        QTest::keyClick(s, Qt::Key_Return);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // An editable combo takes typed text, so a font that is not in the list can still be
        // entered.
        if (cb->isEditable()) {
            cb->lineEdit()->setFocus();
            cb->lineEdit()->selectAll();
            typeText(cb->lineEdit(), value);
            QTest::keyClick(cb->lineEdit(), Qt::Key_Return);
        } else {
            // findText needs the exact item text. A failed QVERIFY2 here returns only from
            // enter(), and the test then fails on its own comparison.
            const int i = cb->findText(value);
            QVERIFY2(i >= 0, qPrintable(value));
            // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as
            // a user's choice.
            cb->setCurrentIndex(i);
            emit cb->activated(i);
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setFocus();
        e->selectAll();
        typeText(e, value);
        QTest::keyClick(e, Qt::Key_Return);
    } else {
        // QFAIL here ends only this helper; the calling test records the failure.
        QFAIL("no way to enter a value into this field");
    }
}

}  // namespace

// Each slot builds its own Designer or DesignerWindow, so no test inherits selection, undo history
// or edits from another.
class TstDesignerPanel : public QObject {
    Q_OBJECT
  private slots:
    // Each row names the target to show, the widget's object name, the value to enter, the
    // property modelValue reads back, and the expected text after the edit.
    void aFieldChangesTheModelAsOneUndoStep_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("prop");
        QTest::addColumn<QString>("expected");
        // The literals are converted with fromUtf8 because many values and expectations are
        // Chinese text.
        const auto row = [](const char* tag, const char* target, const char* field, const char* value,
                            const char* prop, const char* expected) {
            QTest::newRow(tag) << QString::fromUtf8(target) << QString::fromUtf8(field)
                               << QString::fromUtf8(value) << QString::fromUtf8(prop)
                               << QString::fromUtf8(expected);
        };
        row("left", "btmc", "leftSpin", "12.3", "left", "12.30");
        row("top", "btmc", "topSpin", "30.5", "top", "30.50");
        row("width", "btmc", "widthSpin", "50", "width", "50.00");
        row("height", "btmc", "heightSpin", "6.5", "height", "6.50");
        row("font size", "btmc", "fontSizeSpin", "12", "fontSize", "12.0");
        row("font", "btmc", "fontCombo", "黑体", "fontName", "黑体");
        // The typed font goes through the editable combo line edit, so a name absent from the list
        // must still reach the model.
        row("font not in the list", "btmc", "fontCombo", "方正姚体", "fontName", "方正姚体");
        // "bold off" toggles bold. Since the test requires the starting value to differ from the
        // expected one, btmc must start bold for this row to pass.
        row("bold off", "btmc", "boldCheck", "", "bold", "false");
        row("italic", "btmc", "italicCheck", "", "italic", "true");
        row("underline", "btmc", "underlineCheck", "", "underline", "true");
        row("block alignment", "btmc", "hAlignCombo", "两端", "hAlign", "3");
        row("bottom alignment", "btmc", "vAlignCombo", "下", "vAlign", "2");
        row("no word wrap", "btmc", "wordWrapCheck", "", "wordWrap", "false");
        // The expected frame numbers are compared exactly as written. The khmc row expects a
        // different result from the same check box because it starts from its own frame.
        row("left side off", "btmc", "frameLeftCheck", "", "frameTyp", "14");
        row("bottom side off", "btmc", "frameBottomCheck", "", "frameTyp", "7");
        row("bottom side on", "khmc", "frameBottomCheck", "", "frameTyp", "8");
        row("frame width", "btmc", "frameWidthSpin", "0.5", "frameWidth", "0.50");
        // Choosing the kind alone is expected to fill in a format string as well.
        row("date format", "btmc", "formatKindCombo", "日期时间", "format", "fkDateTime|yyyy-mm-dd");
        // Choosing no format clears both the kind and the string, leaving "|".
        row("numeric to none", "dje", "formatKindCombo", "无", "format", "|");
        row("format string", "dje", "formatEdit", "%2.0n", "format", "fkNumeric|%2.0n");
        // The rename is read through the selection, because the object is looked up by its new
        // name afterwards.
        row("rename", "lbkhmc", "nameEdit", "客户标签", "selection", "客户标签");
        row("band height", "band:MasterData1", "bandHeightSpin", "6", "bandHeight", "6.00");
        row("fill rows", "band:Child1", "toNRowsSpin", "10", "toNRows", "10 rmCount");
        // Changing only the mode keeps Child1's row count of 12, the value the spin box shows in
        // showsTheBandItWasShownUntilObjectsAreSelected.
        row("fill mode", "band:Child1", "toNRowsModeCombo", "填满页面", "toNRows", "12 rmTillPageEnds");
        row("paper", "page", "paperCombo", "A4 210×297", "paper", "9 210.0×297.0 纵向");
        // In landscape, the template's 210×145 paper is expected back as 145.0×210.0 with the
        // landscape word.
        row("landscape", "page", "orientationCombo", "横向", "paper", "256 145.0×210.0 横向");
        row("left margin", "page", "marginLeftSpin", "15", "margins", "15.0 10.0 10.0 10.0");
        row("bottom margin", "page", "marginBottomSpin", "4.5", "margins", "10.0 10.0 10.0 4.5");
    }
    // The sequence is: show the target, record the old value, check the field is usable, enter
    // once, compare, then undo once and check the old value returns.
    void aFieldChangesTheModelAsOneUndoStep() {
        QFETCH(QString, target);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, prop);
        QFETCH(QString, expected);
        Designer d;
        d.show(target);
        const QString before = modelValue(d.model, target, prop);
        // Without this check, a row whose value already matched the expected one would pass even
        // if the field did nothing.
        QVERIFY(before != expected);
        QWidget* w = d.field<QWidget>(field);
        QVERIFY(w);
        QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(field));
        QSignalSpy changed(d.panel.get(), &DesignerPanel::changed);

        enter(w, value);
        QCOMPARE(modelValue(d.model, target, prop), expected);
        // Exactly one changed signal is required: a field that reports twice, or not at all, fails
        // here.
        QCOMPARE(changed.count(), 1);
        QVERIFY(d.model.isModified());

        QVERIFY(d.model.undo());
        QCOMPARE(modelValue(d.model, target, prop), before);
        // Nothing is left to undo after one step, which proves the edit was a single undo step.
        QVERIFY(!d.model.canUndo());
    }

    // Only the width is typed. The other three coordinates are compared exactly with their old
    // values, so the panel must not round them to the spin box's decimals.
    void positionKeepsTheExactValuesThatWereNotTyped() {
        Designer d;
        d.show("khmc");
        const QRectF before = d.model.geometryMm("khmc");
        enter(d.field<QWidget>("widthSpin"), "100");
        const QRectF after = d.model.geometryMm("khmc");
        QCOMPARE(after.x(), before.x());
        QCOMPARE(after.y(), before.y());
        QCOMPARE(after.height(), before.height());
        QCOMPARE(after.width(), 100.0);
        QCOMPARE(d.field<QDoubleSpinBox>("widthSpin")->value(), 100.0);
    }

    // Return inserts a line break; Ctrl+Return or leaving the field applies the text.
    void textIsAppliedOnCtrlEnterAndOnLeavingIt() {
        Designer d;
        d.show("lbkhmc");
        auto* text = d.field<QPlainTextEdit>("textEdit");
        QCOMPARE(text->toPlainText(), QString("客户名称："));
        QSignalSpy changed(d.panel.get(), &DesignerPanel::changed);
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);  // a line break, not the end of the edit
        typeText(text, "第二行");
        // Before Ctrl+Return the model still holds the old text, so typing alone changes nothing.
        QCOMPARE(d.model.object("lbkhmc")->text, QString("客户名称："));
        QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
        // The line break entered with Return is stored as "\r\n".
        QCOMPARE(d.model.object("lbkhmc")->text, QString("客户名称：\r\n第二行"));
        QCOMPARE(changed.count(), 1);

        typeText(text, "!");
        // Moving the focus to another field applies the pending "!" as a second change.
        d.field<QLineEdit>("nameEdit")->setFocus();
        QCOMPARE(d.model.object("lbkhmc")->text, QString("客户名称：\r\n第二行!"));
        QCOMPARE(changed.count(), 2);
        // One undo removes only the "!", so each commit is its own undo step.
        QVERIFY(d.model.undo());
        QCOMPARE(d.model.object("lbkhmc")->text, QString("客户名称：\r\n第二行"));

        // Leaving the text without typing changes nothing.
        text->setFocus();
        // Entering and leaving the text without typing must not emit changed; the count stays at
        // 2.
        d.field<QLineEdit>("nameEdit")->setFocus();
        QCOMPARE(changed.count(), 2);
    }

    // Each row gives the object to rename, the refused new name, and a piece of text the message
    // must contain.
    void renameRefusalsAreShownAndTheOldNameComesBack_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("reason");
        QTest::newRow("required object") << "gsmc"
                                         << "公司名"
                                         << "必需";
        // The object name is given here in a case that may differ from the stored one. The test
        // compares the field with the model's stored name.
        QTest::newRow("required object, upper case") << "SHDNO"
                                                     << "no"
                                                     << "必需";
        QTest::newRow("name of a required object") << "lbkhmc"
                                                   << "dxje"
                                                   << "已被使用";
        QTest::newRow("name in use") << "lbkhmc"
                                     << "khmc"
                                     << "已被使用";
        QTest::newRow("name of a band") << "lbkhmc"
                                        << "Child1"
                                        << "已被使用";
        // A name made only of spaces is refused as blank.
        QTest::newRow("blank") << "lbkhmc"
                               << "  "
                               << "不能为空";
    }
    void renameRefusalsAreShownAndTheOldNameComesBack() {
        QFETCH(QString, object);
        QFETCH(QString, newName);
        QFETCH(QString, reason);
        // The scripted dialogs are created before the panel, so the refusal message is recorded in
        // messages().
        ui::ScriptedDialogs dialogs;
        Designer d;
        d.show(object);
        // The stored name is read from the model and used for every later check, in place of the
        // row's argument.
        const QString exact = d.model.object(object)->name;
        auto* name = d.field<QLineEdit>("nameEdit");
        QCOMPARE(name->text(), exact);
        QSignalSpy changed(d.panel.get(), &DesignerPanel::changed);
        enter(name, newName);
        name->clearFocus();  // a second editingFinished must not ask again
        // Exactly one message is required, so a refusal must not be asked again.
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.lastMessage().contains(reason), qPrintable(dialogs.lastMessage()));
        // After a refusal, the field shows the old name again, and the model keeps the object, its
        // undo stack and its unmodified state.
        QCOMPARE(name->text(), exact);
        QVERIFY(d.model.object(exact));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!d.model.canUndo());
        QVERIFY(!d.model.isModified());
    }

    // The field button opens a menu through the dialogs. The scripted answer is inserted at the
    // text cursor, which the test places at the end.
    void insertsAFieldAtTheCursor() {
        ui::ScriptedDialogs dialogs;
        Designer d;
        d.show("lbkhmc");
        auto* text = d.field<QPlainTextEdit>("textEdit");
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QSignalSpy changed(d.panel.get(), &DesignerPanel::changed);
        // The popup answer is queued before the click that opens the menu.
        dialogs.answerPopup(R"([xhbdbst."送货车牌"])");
        QTest::mouseClick(d.field<QPushButton>("fieldButton"), Qt::LeftButton);
        QCOMPARE(d.model.object("lbkhmc")->text, QString(R"(客户名称：[xhbdbst."送货车牌"])"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(d.model.undo());
        QCOMPARE(d.model.object("lbkhmc")->text, QString("客户名称："));

        // The menu lists every field of both datasets and the seven objects the program fills.
        QCOMPARE(dialogs.asked.size(), size_t(1));
        // The menu items arrive joined by '|' in the caption of the single popup asked for.
        const QStringList items = dialogs.asked.front().caption.split('|');
        QVERIFY(items.contains(R"([sdbst."金额"])"));
        QVERIFY(items.contains("[Line#]"));
        // Every name from deliveryNoteObjects() must appear with the "（由程序填写）" suffix.
        for (const QString& n : deliveryNoteObjects())
            QVERIFY2(items.contains(n + "（由程序填写）"), qPrintable(n));

        // Those are shown for information only: choosing one inserts nothing.
        dialogs.answerPopup("gsmc（由程序填写）");
        // Picking such an entry, or closing the menu with an empty answer, leaves the text as it
        // was and emits no further changed signal.
        QTest::mouseClick(d.field<QPushButton>("fieldButton"), Qt::LeftButton);
        QCOMPARE(d.model.object("lbkhmc")->text, QString("客户名称："));
        dialogs.answerPopup("");  // the menu closed without a choice
        QTest::mouseClick(d.field<QPushButton>("fieldButton"), Qt::LeftButton);
        QCOMPARE(d.model.object("lbkhmc")->text, QString("客户名称："));
        QCOMPARE(changed.count(), 1);
    }

    // With three objects selected, name, text and field insertion are disabled. The shared fields
    // show values from the first object.
    void severalObjectsTakeAFontTogether() {
        Designer d;
        d.show("khmc,lxdh,ywy");
        QVERIFY(!d.field<QLineEdit>("nameEdit")->isEnabled());
        QVERIFY(!d.field<QPlainTextEdit>("textEdit")->isEnabled());
        QVERIFY(!d.field<QPushButton>("fieldButton")->isEnabled());
        // The spin box shows one decimal, so the expected value is rounded the same way: for
        // example, 12.34 becomes round(123.4)/10 = 12.3.
        QCOMPARE(d.field<QDoubleSpinBox>("leftSpin")->value(),
                 std::round(d.model.geometryMm("khmc").x() * 10) / 10);  // the first one's

        // Two entries give two undo steps, and each one covers all three objects.
        enter(d.field<QWidget>("fontCombo"), "黑体");
        enter(d.field<QWidget>("fontSizeSpin"), "11");
        for (const char* n : {"khmc", "lxdh", "ywy"}) {
            QCOMPARE(d.model.font(n).name, QString("黑体"));
            QCOMPARE(d.model.font(n).pointSize, 11.0);
        }
        QVERIFY(d.model.undo());  // the size, for all three
        QVERIFY(d.model.undo());  // the font, for all three
        QVERIFY(!d.model.canUndo());
        // After both undos, every object returns to the template's font.
        for (const char* n : {"khmc", "lxdh", "ywy"}) QCOMPARE(d.model.font(n).name, QString("宋体"));

        // A width typed in is every selected object's; each keeps its own position.
        const double lxdhLeft = d.model.geometryMm("lxdh").x();
        // The typed width goes to all three objects, while lxdh keeps its own left edge.
        enter(d.field<QWidget>("widthSpin"), "30");
        for (const char* n : {"khmc", "lxdh", "ywy"}) QCOMPARE(d.model.geometryMm(n).width(), 30.0);
        QCOMPARE(d.model.geometryMm("lxdh").x(), lxdhLeft);
    }

    // A picture keeps its geometry and frame fields, while text, font, alignment and format fields
    // are disabled.
    void fieldsAnObjectKindHasNoUseForAreDisabled() {
        Designer d;
        d.show("gsbz");  // the logo picture
        QVERIFY(d.field<QWidget>("leftSpin")->isEnabled());
        QVERIFY(d.field<QWidget>("frameLeftCheck")->isEnabled());
        for (const char* f :
             {"textEdit", "fieldButton", "fontCombo", "boldCheck", "hAlignCombo", "formatKindCombo"})
            QVERIFY2(!d.field<QWidget>(f)->isEnabled(), f);

        // addObject returns the new line's name, or an empty string on failure. The test expects
        // the new line to become the selection that showSelection() then shows.
        const QString line = d.model.addObject(DesignerModel::NewObject::Line, "PageFooter1", QPointF(0, 1));
        QVERIFY(!line.isEmpty());
        d.panel->showSelection();
        QCOMPARE(d.panel->shownObjects(), QStringList{line});
        // For a line, the top-side check box is disabled and the frame width stays editable.
        QVERIFY(!d.field<QWidget>("frameTopCheck")->isEnabled());
        QVERIFY(d.field<QWidget>("frameWidthSpin")->isEnabled());
        QVERIFY(!d.field<QWidget>("textEdit")->isEnabled());

        d.show("khmc");
        // The format string field is enabled only when a display format kind is set. dje has one
        // and shows its string.
        QVERIFY(!d.field<QWidget>("formatEdit")->isEnabled());  // no display format chosen
        d.show("dje");
        QVERIFY(d.field<QWidget>("formatEdit")->isEnabled());
        QCOMPARE(d.field<QLineEdit>("formatEdit")->text(), QString("%2.2n"));
    }

    // Changing a band and then calling showSelection() with no objects selected keeps the band on
    // show. A selection switches to objects; clearing it, or naming an unknown band, falls back to
    // the page.
    void showsTheBandItWasShownUntilObjectsAreSelected() {
        Designer d;
        d.panel->showBand("Child1");
        QCOMPARE(d.panel->showing(), DesignerPanel::Showing::Band);
        QVERIFY(d.field<QWidget>("toNRowsSpin")->isVisible());
        QCOMPARE(d.field<QSpinBox>("toNRowsSpin")->value(), 12);
        enter(d.field<QWidget>("bandHeightSpin"), "5.5");
        d.panel->showSelection();  // what the window does after a change
        QCOMPARE(d.panel->showing(), DesignerPanel::Showing::Band);
        QCOMPARE(d.panel->shownBand(), QString("Child1"));

        d.panel->showBand("MasterData1");
        // MasterData1 hides the row-fill field and shows its name read-only.
        QVERIFY(!d.field<QWidget>("toNRowsSpin")->isVisible());  // only a child band fills rows
        QVERIFY(d.field<QLineEdit>("bandNameEdit")->isReadOnly());

        d.show("khmc");
        QCOMPARE(d.panel->showing(), DesignerPanel::Showing::Objects);
        d.model.clearSelection();
        d.panel->showSelection();
        QCOMPARE(d.panel->showing(), DesignerPanel::Showing::Page);
        d.panel->showBand("nothing");
        QCOMPARE(d.panel->showing(), DesignerPanel::Showing::Page);

        // A deleted object leaves the panel.
        d.show("lbkhmc");
        // removeSelected() returns an empty string when the removal succeeds.
        QCOMPARE(d.model.removeSelected(), QString());
        d.panel->showSelection();
        QCOMPARE(d.panel->showing(), DesignerPanel::Showing::Page);
    }

    // A left margin of 200 mm is refused with a message mentioning margins. The spin box goes back
    // to 10, and the model and undo stack stay untouched.
    void marginsWiderThanThePaperAreRefused() {
        ui::ScriptedDialogs dialogs;
        Designer d;
        d.panel->showPage();
        enter(d.field<QWidget>("marginLeftSpin"), "200");
        QVERIFY2(dialogs.lastMessage().contains("页边距"), qPrintable(dialogs.lastMessage()));
        QCOMPARE(d.field<QDoubleSpinBox>("marginLeftSpin")->value(), 10.0);
        QCOMPARE(modelValue(d.model, "page", "margins"), QString("10.0 10.0 10.0 10.0"));
        QVERIFY(!d.model.canUndo());
    }

    // What the window does before it saves, previews or closes: an unfinished field is applied.
    void unfinishedFieldsAreCommitted() {
        Designer d;
        d.show("khmc");
        auto* width = d.field<QDoubleSpinBox>("widthSpin");
        width->setFocus();
        width->selectAll();
        typeText(width, "77");
        // The check that the width is more than 1 mm from 77 ensures the later comparison proves
        // the commit happened.
        QVERIFY(qAbs(d.model.geometryMm("khmc").width() - 77) > 1);
        d.panel->commitEdits();
        QCOMPARE(d.model.geometryMm("khmc").width(), 77.0);

        auto* text = d.field<QPlainTextEdit>("textEdit");
        text->setFocus();
        text->selectAll();
        typeText(text, "[xhbdbst.\"备注\"]");
        d.panel->commitEdits();
        QCOMPARE(d.model.object("khmc")->text, QString("[xhbdbst.\"备注\"]"));
        QCOMPARE(d.model.geometryMm("khmc").width(), 77.0);
        // A second commitEdits() with nothing pending adds no step, so exactly two undos remain.
        d.panel->commitEdits();  // nothing more to apply
        QVERIFY(d.model.undo());
        QVERIFY(d.model.undo());
        QVERIFY(!d.model.canUndo());
    }

    // A named paper locks its size fields. Choosing custom unlocks them, typed sizes are stored,
    // and switching orientation swaps width and height.
    void customPaperTakesTypedSizes() {
        Designer d;
        d.panel->showPage();
        auto* paper = d.field<QComboBox>("paperCombo");
        QCOMPARE(paper->currentText(), QString("送货单 210×145"));
        QVERIFY(!d.field<QWidget>("paperWidthSpin")->isEnabled());

        enter(paper, "自定义");
        QVERIFY(d.field<QWidget>("paperWidthSpin")->isEnabled());
        enter(d.field<QWidget>("paperWidthSpin"), "241");
        enter(d.field<QWidget>("paperHeightSpin"), "93");
        QCOMPARE(modelValue(d.model, "page", "paper"), QString("256 241.0×93.0 纵向"));
        QCOMPARE(paper->currentText(), QString("自定义"));
        enter(d.field<QWidget>("orientationCombo"), "横向");
        QCOMPARE(modelValue(d.model, "page", "paper"), QString("256 93.0×241.0 横向"));
        // After turning, the width spin box follows the stored width of 93.
        QCOMPARE(d.field<QDoubleSpinBox>("paperWidthSpin")->value(), 93.0);

        // A known paper in landscape is stored turned.
        enter(paper, "A5 148×210");
        // A known paper chosen in landscape is stored with its sides swapped: A5's 148×210 becomes
        // 210.0×148.0.
        QCOMPARE(modelValue(d.model, "page", "paper"), QString("11 210.0×148.0 横向"));
        QCOMPARE(paper->currentText(), QString("A5 148×210"));
    }

    // --- in the designer window ---------------------------------------------------------------------

    void inTheWindowTheCanvasSelectsAndRedraws() {
        // The template is copied into a temporary directory, so the window edits and saves the
        // copy.
        QTemporaryDir dir;
        const QString path = dir.filePath("送货单.fr3");
        QVERIFY(QFile::copy(referenceTemplatePath(), path));
        ui::ScriptedDialogs dialogs;
        DesignerWindow w(path);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* canvas = w.findChild<DesignerCanvas*>("designView");
        // The object's scene rectangle centre is mapped to viewport coordinates, so the click
        // lands on lbkhmc.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {},
                          canvas->mapFromScene(canvas->objectRect("lbkhmc").center()));
        QCOMPARE(w.panel()->shownObjects(), QStringList{"lbkhmc"});
        QCOMPARE(w.findChild<QLineEdit*>("nameEdit")->text(), QString("lbkhmc"));

        const double before = canvas->objectRect("lbkhmc").width();
        enter(w.findChild<QWidget*>("widthSpin"), "30");
        // The canvas rectangle is compared with the typed 30 directly, so it is expected in the
        // same millimetres as the panel.
        QCOMPARE(canvas->objectRect("lbkhmc").width(), 30.0);  // redrawn
        QVERIFY(before != 30.0);
        // A trailing '*' in the title marks the window as modified.
        QVERIFY(w.windowTitle().endsWith('*'));
        QVERIFY(w.findChild<QAction*>("actUndo")->isEnabled());

        // Text being typed goes to the object it was typed for when another one is clicked.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* text = w.findChild<QPlainTextEdit*>("textEdit");
        text->setFocus();
        text->selectAll();
        typeText(text, "客户");
        // Clicking another object applies the pending text to lbkhmc before the panel switches to
        // lxdh.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {},
                          canvas->mapFromScene(canvas->objectRect("lxdh").center()));
        QCOMPARE(w.panel()->shownObjects(), QStringList{"lxdh"});
        QCOMPARE(w.model().object("lbkhmc")->text, QString("客户"));
        QCOMPARE(w.model().object("lxdh")->text, QString(R"([xhbdbst."联系电话"])"));
        QCOMPARE(text->toPlainText(), QString(R"([xhbdbst."联系电话"])"));

        // Emitting the canvas signals directly drives the panel the way a click on a band or on
        // the paper would.
        emit canvas->bandClicked("Child1");
        QCOMPARE(w.panel()->showing(), DesignerPanel::Showing::Band);
        emit canvas->paperClicked();
        QCOMPARE(w.panel()->showing(), DesignerPanel::Showing::Page);
        // None of these steps may open a popup or question.
        QVERIFY(dialogs.asked.empty());
    }

    void inTheWindowTextBeingTypedIsSavedAndAskedAbout() {
        QTemporaryDir dir;
        const QString path = dir.filePath("送货单.fr3");
        QVERIFY(QFile::copy(referenceTemplatePath(), path));
        ui::ScriptedDialogs dialogs;
        DesignerWindow w(path);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.model().select({"lbkhmc"});
        w.refresh();
        auto* text = w.findChild<QPlainTextEdit*>("textEdit");
        text->setFocus();
        text->selectAll();
        typeText(text, "客户：");
        // Triggering the action moves no focus, so the window itself must apply the typed text
        // before saving. A separate model then loads the file to check it.
        w.findChild<QAction*>("actSave")->trigger();  // the tool button takes no focus
        DesignerModel saved;
        QVERIFY(saved.load(path));
        QCOMPARE(saved.object("lbkhmc")->text, QString("客户："));
        // After saving, the '*' is gone from the title.
        QVERIFY(!w.windowTitle().endsWith('*'));

        // Esc while typing: the text counts as a change, and closing asks to save it.
        typeText(text, "!");
        // The answer is queued before Esc, which closes the window. The typed "!" must count as a
        // change, so the save question appears; answering No discards it.
        dialogs.answer(ui::Dialogs::Button::No);
        QTest::keyClick(text, Qt::Key_Escape);
        QCOMPARE(dialogs.messages(), QStringList{"报表格式已修改，是否保存？"});
        QVERIFY(!w.isVisible());
    }

    // The window is destroyed while its text field has focus and unapplied text. The test passes
    // if this neither crashes nor asks anything.
    void aShownWindowGoesAwayWithAFieldBeingTypedInto() {
        QTemporaryDir dir;
        const QString path = dir.filePath("送货单.fr3");
        QVERIFY(QFile::copy(referenceTemplatePath(), path));
        ui::ScriptedDialogs dialogs;
        auto w = std::make_unique<DesignerWindow>(path);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->model().select({"khmc"});
        w->refresh();
        auto* text = w->findChild<QPlainTextEdit*>("textEdit");
        text->setFocus();
        typeText(text, "x");
        w.reset();  // the text edit loses the focus while the model is already gone
        QVERIFY(dialogs.asked.empty());
    }
};

// QTEST_MAIN supplies main(), creates the application object and runs each private slot, with each
// _data table feeding its test.
QTEST_MAIN(TstDesignerPanel)
#include "tst_designer_panel.moc"
