// The job's view of the widgets.
#include "WidgetControls.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace zantor;

class WidgetControlsTest : public QObject {
    Q_OBJECT

private slots:
    void labelSizesItselfToItsText();
    void progressSteps_data();
    void progressSteps();
    void emptyRangeShowsAnEmptyBar();
    void visibility();
};

void WidgetControlsTest::labelSizesItselfToItsText() {
    QWidget window;
    auto* label = new QLabel(&window);
    LabelControl control(label);
    control.SetText("H8/3052F");
    QCOMPARE(label->text(), QStringLiteral("H8/3052F"));
    QCOMPARE(control.Text(), std::string("H8/3052F"));
    const int shortWidth = label->width();
    QVERIFY(shortWidth >= label->fontMetrics().horizontalAdvance(QStringLiteral("H8/3052F")));
    control.SetText("Writing program transfer error!");
    QVERIFY(label->width() > shortWidth);
}

void WidgetControlsTest::progressSteps_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("position");
    QTest::newRow("within range") << 10 << 4 << 4;
    QTest::newRow("up to the maximum") << 10 << 10 << 10;
    QTest::newRow("stops at the maximum") << 10 << 13 << 10;
    QTest::newRow("pages of a full image") << 2048 << 2048 << 2048;
    QTest::newRow("negative maximum taken as 0") << -5 << 3 << 0;
}

void WidgetControlsTest::progressSteps() {
    QFETCH(int, maximum);
    QFETCH(int, steps);
    QFETCH(int, position);
    QProgressBar bar;
    ProgressControl control(&bar);
    control.SetMaximum(maximum);
    control.SetPosition(0);
    for (int i = 0; i < steps; ++i) control.StepBy(1);
    QCOMPARE(control.Position(), position);
    QCOMPARE(bar.value(), position);
    QCOMPARE(bar.minimum(), 0);
}

void WidgetControlsTest::emptyRangeShowsAnEmptyBar() {
    QProgressBar bar;
    ProgressControl control(&bar);
    control.SetMaximum(0);
    control.SetPosition(0);
    control.StepBy(1);
    // 0..0 would be Qt's busy animation.
    QVERIFY(bar.maximum() > bar.minimum());
    QCOMPARE(bar.value(), 0);
    QCOMPARE(control.Maximum(), 0);
}

void WidgetControlsTest::visibility() {
    QWidget window;
    auto* bar = new QProgressBar(&window);
    auto* button = new QPushButton(&window);
    window.show();
    ProgressControl progress(bar);
    ButtonControl write(button);
    progress.SetVisible(false);
    write.SetVisible(false);
    QVERIFY(!bar->isVisible());
    QVERIFY(!button->isVisible());
    progress.SetVisible(true);
    write.SetVisible(true);
    QVERIFY(bar->isVisible());
    QVERIFY(button->isVisible());
}

QTEST_MAIN(WidgetControlsTest)
#include "widget_controls_test.moc"
