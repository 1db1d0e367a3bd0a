// The company profile window: editing in place, saving, the question on closing, the logo.
#include "TestDatabase.h"
#include "TypeText.h"
#include "company/Txhdwform.h"
#include "data/DataHub.h"
#include "ui/ScriptedDialogs.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

using ui::Dialogs;

class TstCompany : public QObject {
    Q_OBJECT

    struct Fixture {
        TestDatabase t;
        std::unique_ptr<data::DataHub> hub;
        std::unique_ptr<company::Txhdwform> form;
        explicit Fixture(const QString& period = QStringLiteral("每月从 1 开始")) {
            // 乙公司 is inserted first but has the short name B, so the window showing 甲公司 means rows
            // are ordered by 中文简称 and not by insertion; the B row's values let the tests check
            // that saving row A leaves row B alone.
            t.insert("销货单位", {{"中文名称", "乙公司"}, {"中文简称", "B"}, {"公司电话", "111"}, {"月天", period}});
            t.insert("销货单位", {{"中文名称", "甲公司"}, {"中文简称", "A"}, {"公司电话", "222"}});
            hub = t.openHub();
            hub->openMissing();
            form = std::make_unique<company::Txhdwform>(*hub);
            form->show();
        }
        // Each editor's object name is its column name, so a null result means no editor carries
        // that column.
        QLineEdit* edit(const char* column) { return form->findChild<QLineEdit*>(QString::fromUtf8(column)); }
        void type(const char* column, const QString& text) {
            QLineEdit* e = edit(column);
            // Selecting all first makes the typed text replace the old value instead of being
            // inserted into it.
            e->selectAll();
            typeText(e, text);
        }
        // Reads the row straight from the database and not from the hub's dataset, so a typed
        // value shows here only after saving; the default short name A picks the row the window
        // shows.
        QString stored(const char* column, const char* shortName = "A") {
            return t.scalar(QStringLiteral("select %1 from 销货单位 where 中文简称 = '%2'")
                                .arg(QString::fromUtf8(column), QString::fromUtf8(shortName)))
                .toString();
        }
    };

private slots:
    void showsTheFirstRowByShortName() {
        ui::ScriptedDialogs d;
        Fixture f;
        QCOMPARE(f.edit("中文名称")->text(), QStringLiteral("甲公司"));
        QCOMPARE(f.edit("公司电话")->text(), QStringLiteral("222"));
    }

    void saveWritesAndSaysSo() {
        ui::ScriptedDialogs d;
        Fixture f;
        f.type("公司电话", "0571-88888888");
        QCOMPARE(f.stored("公司电话"), QStringLiteral("222"));  // not before saving
        f.form->findChild<QPushButton*>("saveBtn")->click();
        QCOMPARE(f.stored("公司电话"), QStringLiteral("0571-88888888"));
        QCOMPARE(d.lastMessage(), QStringLiteral("资料已经保存!"));
        QCOMPARE(f.stored("公司电话", "B"), QStringLiteral("111"));  // the other row untouched
        // Closing after saving asks nothing.
        d.clear();
        f.form->close();
        QVERIFY(d.messages().isEmpty());
    }

    void closingWithChangesAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("how");  // 0 关闭, 1 Esc, 2 the window's X
        QTest::newRow("Yes keeps the change, 关闭") << int(Dialogs::Button::Yes) << 0;
        QTest::newRow("No drops it, Esc") << int(Dialogs::Button::No) << 1;
        QTest::newRow("Cancel stays with it, X") << int(Dialogs::Button::Cancel) << 2;
    }
    // Every case types a change and then closes the window one of three ways; the question is
    // asked exactly once, with a question icon, whatever the scripted answer.
    void closingWithChangesAsks() {
        QFETCH(int, answer);
        QFETCH(int, how);
        ui::ScriptedDialogs d;
        Fixture f;
        f.type("公司地址", "新地址");
        d.answer(Dialogs::Button(answer));
        if (how == 0)
            f.form->findChild<QPushButton*>("closeBtn")->click();
        else if (how == 1)
            QTest::keyClick(f.edit("公司地址"), Qt::Key_Escape);
        else
            f.form->close();
        const bool cancelled = answer == int(Dialogs::Button::Cancel);
        // Only Cancel keeps the window open.
        QCOMPARE(f.form->isVisible(), cancelled);
        QCOMPARE(d.messages(), QStringList{QStringLiteral("您修改了这笔记录,要保存吗?")});
        QCOMPARE(d.asked.front().icon, Dialogs::Icon::Question);
        const bool yes = answer == int(Dialogs::Button::Yes);
        // Only Yes writes the address; after No or Cancel the stored column is still empty.
        QCOMPARE(f.stored("公司地址"), yes ? QStringLiteral("新地址") : QString());
        // Cancel keeps the change pending in the window, to be saved or dropped later.
        QCOMPARE(f.hub->xhqry->text("公司地址"),
                 answer == int(Dialogs::Button::No) ? QString() : QStringLiteral("新地址"));
        // The dataset stays modified only under Cancel, because Yes saved the change and No
        // dropped it.
        QCOMPARE(f.hub->xhqry->isModified(), cancelled);
    }

    void periodRadioButtons_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<bool>("daily");
        QTest::newRow("monthly") << "每月从 1 开始" << true << false;
        QTest::newRow("daily") << "每天从 1 开始" << false << true;
        // Text that matches neither wording leaves both buttons unchecked.
        QTest::newRow("other text") << "每年" << false << false;
    }
    void periodRadioButtons() {
        QFETCH(QString, stored);
        ui::ScriptedDialogs d;
        TestDatabase t;
        t.insert("销货单位", {{"中文简称", "A"}, {"月天", stored}});
        auto hub = t.openHub();
        hub->openMissing();
        company::Txhdwform form(*hub);
        form.show();
        QTEST(form.findChild<QRadioButton*>("monthly")->isChecked(), "monthly");
        QTEST(form.findChild<QRadioButton*>("daily")->isChecked(), "daily");
        // Whatever text was stored before, clicking the daily button and saving writes the daily
        // wording exactly.
        form.findChild<QRadioButton*>("daily")->click();
        QVERIFY(form.save());
        QCOMPARE(t.scalar("select 月天 from 销货单位").toString(), QStringLiteral("每天从 1 开始"));
    }

    void logoIsStoredAndShown() {
        ui::ScriptedDialogs d;
        Fixture f;
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString file = f.t.dir() + "/logo.png";
        QVERIFY(image.save(file));
        d.answerFile(file);
        f.form->findChild<QPushButton*>("jrtbBtn")->click();
        const QLabel* view = f.form->findChild<QLabel*>("gsbz");
        QVERIFY(!view->pixmap().isNull());
        QCOMPARE(view->pixmap().width(), 129);  // scaled to the frame, aspect kept
        // The height follows the 400×100 ratio: 129 * 100 / 400 is 12900 / 400, which integer
        // division makes 32.
        QCOMPARE(view->pixmap().height(), 129 * 100 / 400 + 0);
        QVERIFY(f.form->save());
        // The database holds the picture at its own 400×100 size, not the scaled copy shown in the
        // label.
        QCOMPARE(QImage::fromData(f.t.scalar("select 公司图标 from 销货单位 where 中文简称 = 'A'").toByteArray()).size(),
                 QSize(400, 100));

        // A file that is no picture is refused and changes nothing.
        const QString text = f.t.dir() + "/not-a-picture.png";
        QFile junk(text);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("hello");
        junk.close();
        d.answerFile(text);
        f.form->findChild<QPushButton*>("jrtbBtn")->click();
        QVERIFY(d.lastMessage().contains(QStringLiteral("不是可以识别的图片")));
        // The first picture was already saved, so a dataset that is still unmodified shows that
        // the refused file changed nothing.
        QVERIFY(!f.hub->xhqry->isModified());
    }

    // 未签回超期天数: the row's 签回天数 (a new file's rows have 7); typed days are stored on saving.
    void signBackDaysTypedAndSaved() {
        ui::ScriptedDialogs d;
        Fixture f;
        auto* days = f.form->findChild<QSpinBox*>("qhts");
        QCOMPARE(days->value(), 7);
        QVERIFY(!f.hub->xhqry->isModified());  // showing it changes nothing
        days->setFocus();
        days->selectAll();
        typeText(days, QStringLiteral("15"));
        QCOMPARE(days->value(), 15);
        f.form->findChild<QPushButton*>("saveBtn")->click();
        QCOMPARE(f.stored("签回天数"), QStringLiteral("15"));
        // Only row A, the one shown, takes the typed 15; row B keeps the default 7.
        QCOMPARE(f.stored("签回天数", "B"), QStringLiteral("7"));
    }
};

QTEST_MAIN(TstCompany)
#include "tst_company.moc"
