// The windows' style draws exactly what Fusion draws: the group box frames it paints from its
// own copy of Fusion's image, and the standard icons it hands out before they are fetched.

#include "widgets/FormStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>

#include <memory>

using namespace ostrel;

namespace {

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

} // namespace

class FormStyleTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QStyle> m_fusion;
    std::unique_ptr<QStyle> m_formStyle;

private slots:
    void initTestCase()
    {
        m_fusion.reset(QStyleFactory::create(QStringLiteral("Fusion")));
        m_formStyle = std::make_unique<FormStyle>(QStringLiteral("Fusion"));
        QVERIFY(m_fusion);
    }

    void groupBoxFramesAreFusionsToThePixel_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QSize>("size");
        QTest::newRow("titled") << QStringLiteral("产品信息") << false << QSize(257, 129);
        QTest::newRow("untitled") << QString() << false << QSize(120, 60);
        QTest::newRow("checkable") << QStringLiteral("串口设置") << true << QSize(200, 90);
        QTest::newRow("small") << QStringLiteral("其它") << false << QSize(14, 14);
    }

    void groupBoxFramesAreFusionsToThePixel()
    {
        QFETCH(QString, title);
        QFETCH(bool, checkable);
        QFETCH(QSize, size);
        QGroupBox box(title);
        box.setCheckable(checkable);
        box.resize(size);
        box.setStyle(m_fusion.get());
        const QImage fusion = rendered(box);
        box.setStyle(m_formStyle.get());
        QCOMPARE(rendered(box), fusion);
    }

    void standardIconsAreFusionsOnceDrawn_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("menu bar extension")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << Qt::LeftToRight;
        QTest::newRow("menu bar extension, right to left")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << Qt::RightToLeft;
        QTest::newRow("tool bar extension")
            << int(QStyle::SP_ToolBarVerticalExtensionButton) << Qt::LeftToRight;
        QTest::newRow("warning") << int(QStyle::SP_MessageBoxWarning) << Qt::LeftToRight;
        QTest::newRow("back arrow") << int(QStyle::SP_ArrowBack) << Qt::RightToLeft;
    }

    void standardIconsAreFusionsOnceDrawn()
    {
        QFETCH(int, icon);
        QFETCH(Qt::LayoutDirection, direction);
        const auto pixmap = static_cast<QStyle::StandardPixmap>(icon);
        QStyleOption option;
        option.direction = direction;
        const QIcon expected = m_fusion->standardIcon(pixmap, &option);
        const QIcon deferred = m_formStyle->standardIcon(pixmap, &option);
        QCOMPARE(deferred.isNull(), expected.isNull());
        QCOMPARE(deferred.availableSizes(), expected.availableSizes());
        for (const int side : {16, 24, 32}) {
            const QSize size(side, side);
            QCOMPARE(deferred.actualSize(size), expected.actualSize(size));
            QCOMPARE(deferred.pixmap(size).toImage(), expected.pixmap(size).toImage());
        }
        // A copy made before the icon was fetched fetches the same.
        const QIcon copied = m_formStyle->standardIcon(pixmap, &option);
        const QIcon copy = copied;
        QCOMPARE(copy.pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
    }
};

QTEST_MAIN(FormStyleTest)
#include "FormStyleTest.moc"
